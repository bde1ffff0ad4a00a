// The route the user's settings give for one origin (platform/proxy.h
// reads them; this decides what they mean for the request), and the
// answers of automatic configuration kept beside it.
#ifndef ORVU_NET_SYSTEM_PROXY_H
#define ORVU_NET_SYSTEM_PROXY_H

#include <optional>
#include <string>
#include <vector>

#include "net/url_origin.h"
#include "platform/proxy.h"

namespace orvu {

struct SystemRoute {
  bool fromEnvironment = false;  // Linux: a proxy variable decided
  // The ways to try, in order: a proxy address ("http://host:port", with
  // user and password where the settings carry them) or an empty text for
  // a direct connection. Never empty.
  std::vector<std::string> route{std::string()};
};

// What the settings give without asking automatic configuration: the
// environment (Linux), the fixed proxy and its bypass list (Windows), or a
// direct connection; nullopt when automatic configuration is to be asked.
std::optional<SystemRoute> RouteWithoutLookUp(const platform::ProxySettings& settings,
                                              const UrlOrigin& origin);
// What the settings say leaving automatic configuration aside.
SystemRoute FixedRoute(const platform::ProxySettings& settings, const UrlOrigin& origin);
// The route automatic configuration's answer gives; the fixed route when
// it gave none.
SystemRoute RouteOfAnswer(const std::optional<platform::AutomaticAnswer>& answer,
                          const platform::ProxySettings& settings, const UrlOrigin& origin);

// What automatic configuration is asked about: "scheme://host:port/".
std::string LookUpAddress(const UrlOrigin& origin);

// Answers of automatic configuration, kept five minutes per origin (a
// failed look-up's too, so that it is not waited for again soon).
std::optional<SystemRoute> KeptRoute(const UrlOrigin& origin);
// The answer kept last for any origin, while it is kept.
std::optional<SystemRoute> LatestKeptRoute();
void KeepRoute(const UrlOrigin& origin, const SystemRoute& route);

}  // namespace orvu

#endif
