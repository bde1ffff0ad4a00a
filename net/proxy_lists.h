// The texts proxy settings are written in, each read against an origin as
// net reads addresses (net/url_origin.h): libcurl's no_proxy list, the
// Windows bypass list and proxy list, and libproxy's answers.
#ifndef ORVU_NET_PROXY_LISTS_H
#define ORVU_NET_PROXY_LISTS_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/url_origin.h"

namespace orvu {

// libcurl's reading of no_proxy: entries separated by commas or spaces;
// the list "*" alone for every host; for a host name, a name that matches
// itself and every name under it (a leading or trailing dot changes
// nothing); for an address, an address of its kind that matches itself,
// or with "/bits" (192.168.0.0/16, fd00::/8) every address in that range.
bool InNoProxyList(std::string_view list, const UrlOrigin& origin);

// The Windows bypass list: entries separated by ";", "," or spaces, each a
// pattern with "*" and "?" matched against the host, "host:port" or
// "scheme://host"; "<local>" matches a host name without a dot.
bool InBypassList(std::string_view list, const UrlOrigin& origin);

// The proxies of a Windows proxy list for a request scheme, in order:
// entries separated by ";" or spaces, either "address" (every scheme) or
// "scheme=address"; each as "http://host:port" unless it names a scheme.
std::vector<std::string> ProxiesForScheme(std::string_view list, std::string_view scheme);

// A libproxy answer's entry as libcurl takes proxies: "direct://" is a
// direct connection (""), "socks://" SOCKS5; nullopt for a scheme libcurl
// cannot use.
std::optional<std::string> CurlProxyOf(std::string_view entry);

}  // namespace orvu

#endif  // ORVU_NET_PROXY_LISTS_H
