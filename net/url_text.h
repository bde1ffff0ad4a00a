// Query values travel unescaped, but a few bytes cannot stand in a URL at
// all: libcurl refuses a space or a control byte, and "#" would cut the
// query off as a fragment. Those, and only those, are percent-escaped on
// the way out; the service's decoding gives back the exact bytes.
#ifndef ORVU_NET_URL_TEXT_H
#define ORVU_NET_URL_TEXT_H

#include <string>

namespace orvu {

std::string EscapeForTransport(const std::string& url);

}  // namespace orvu

#endif
