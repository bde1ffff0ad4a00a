// Where a transfer may be redirected: read from the response headers as
// they arrive, before libcurl follows a "Location".
#ifndef ORVU_NET_REDIRECT_READER_H
#define ORVU_NET_REDIRECT_READER_H

#include <optional>
#include <string>
#include <string_view>

#include "net/url_origin.h"

namespace orvu {

// The value of a "Location" header line as libcurl takes it (the name
// without regard to case, the value without the white space around it,
// up to the line's end or a zero byte); nullopt for any other line.
std::optional<std::string_view> LocationValue(std::string_view line);

// Whether a redirect from a transfer of origin `start` may go to `target`:
// never to an address that is no http or https origin, never from https
// to http, and with `sameOriginOnly` (an upload) only to `start` itself.
bool RedirectAllowed(const std::optional<UrlOrigin>& start, const std::optional<UrlOrigin>& target,
                     bool sameOriginOnly);

// Whether one header line of a response with `status`, while the transfer
// is at `current` (libcurl's effective address), lets it go on; a
// "Location" that leads where the transfer may not go ends it.
bool AdmitsHeaderLine(std::string_view line, long status, const std::string& current,
                      const std::optional<UrlOrigin>& start, bool sameOriginOnly);

}  // namespace orvu

#endif
