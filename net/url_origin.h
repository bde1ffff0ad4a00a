// Origins of addresses (scheme, host, port), read with libcurl's URL
// parser: which addresses may hand a result over, and where a redirect
// may lead.
#ifndef ORVU_NET_URL_ORIGIN_H
#define ORVU_NET_URL_ORIGIN_H

#include <optional>
#include <string>
#include <vector>

namespace orvu {

struct UrlOrigin {
  std::string scheme;  // "http" or "https"
  std::string host;    // in lower case
  long port = 0;       // the scheme's default when the address names none
  bool operator==(const UrlOrigin&) const = default;
};

// The origin of an http or https address, in the one form that reading it
// again gives (lower case, the default port filled in, a numeric host and
// an IPv6 literal as libcurl writes them back); nullopt for any other
// scheme, for a text that is not such an address, and for a host that
// would read as another text each time.
std::optional<UrlOrigin> OriginOf(const std::string& url);

// "scheme://host:port", which `OriginOf` reads back as `origin`.
std::string OriginText(const UrlOrigin& origin);

// The origin a redirect from `from` to `location` (absolute, or relative
// to `from`) leads to, as libcurl reads the target when it follows the
// redirect; nullopt as above.
std::optional<UrlOrigin> RedirectOrigin(const std::string& from, const std::string& location);

// Whether libcurl can take `address` as a proxy as it stands: a scheme it
// speaks to proxies (none means http), a host, a port if any in range,
// and a user and password that hold no control byte once decoded.
// libcurl refuses the others with an error, or (credentials it cannot
// decode) drops the proxy and goes straight to the service.
bool IsUsableProxyAddress(const std::string& address);

// The origins of a space-separated list; entries that are not http or
// https origins are left out.
std::vector<UrlOrigin> OriginsOf(const std::string& list);

// Whether a browser address lies on an origin trusted to hand a login or
// payment result over: the build's hand-off origins, by default those of
// the passport and pay services.
bool IsTrustedHandoffAddress(const std::string& address);

}  // namespace orvu

#endif
