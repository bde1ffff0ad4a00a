// Where a transfer may be redirected: read from the response headers as
// they arrive, before libcurl follows a "Location".
#ifndef ORVU_NET_REDIRECT_READER_H
#define ORVU_NET_REDIRECT_READER_H

#include <optional>
#include <string>
#include <string_view>

#include "net/url_origin.h"

namespace orvu {

// Whether one header line of a response with `status`, while the transfer
// of origin `start` is at `current` (libcurl's effective address), lets it
// go on. A "Location" is read as libcurl reads it (the name without regard
// to case, the value without the white space around it, up to the line's
// end or a zero byte, the target resolved as libcurl follows it); one that
// leads where the transfer may not go ends it: to no http or https origin,
// from https to http, or, with `sameOriginOnly` (an upload), off `start`.
bool AdmitsHeaderLine(std::string_view line, long status, const std::string& current,
                      const std::optional<UrlOrigin>& start, bool sameOriginOnly);

}  // namespace orvu

#endif
