// The texts proxy settings are written in, read the same way by both
// halves: a request address's parts, libcurl's no_proxy list, the Windows
// bypass list and proxy list, and the answers kept per request origin.
#ifndef ORVU_PLATFORM_PROXY_LISTS_H
#define ORVU_PLATFORM_PROXY_LISTS_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/proxy.h"

namespace orvu::platform {

struct RequestTarget {
  std::string scheme;  // lower case
  std::string host;    // lower case, an IPv6 literal without its brackets
  int port = 0;        // the scheme's default when the address names none
};
std::optional<RequestTarget> TargetOf(std::string_view url);
// "scheme://host:port/": what a configuration script is asked about. Only
// the origin: a script has no business with the path or the query.
std::string OriginUrl(const RequestTarget& target);

// libcurl's reading of no_proxy: entries separated by commas or spaces;
// the list "*" alone for every host; for a host name, a name that matches
// itself and every name under it (a leading or trailing dot changes
// nothing); for an address, an address of its kind that matches itself,
// or with "/bits" (192.168.0.0/16, fd00::/8) every address in that range.
bool InNoProxyList(std::string_view list, const RequestTarget& target);

// The Windows bypass list: entries separated by ";", "," or spaces, each a
// pattern with "*" and "?" matched against the host, "host:port" or
// "scheme://host"; "<local>" matches a host name without a dot.
bool InBypassList(std::string_view list, const RequestTarget& target);

// The proxies of a Windows proxy list for a request scheme, in order:
// entries separated by ";" or spaces, either "address" (every scheme) or
// "scheme=address"; each as "http://host:port" unless it names a scheme.
std::vector<std::string> ProxiesForScheme(std::string_view list, std::string_view scheme);

// Answers kept for a few minutes under a request's scheme, host and port.
std::optional<SystemProxy> KeptAnswer(const RequestTarget& target);
// The answer kept last for any address, while it is kept.
std::optional<SystemProxy> LatestKeptAnswer();
void KeepAnswer(const RequestTarget& target, const SystemProxy& answer);

}  // namespace orvu::platform

#endif  // ORVU_PLATFORM_PROXY_LISTS_H
