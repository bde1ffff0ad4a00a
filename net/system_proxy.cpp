#include "net/system_proxy.h"

#include <chrono>
#include <map>
#include <mutex>

#include "net/proxy_lists.h"

namespace orvu {
namespace {

SystemRoute Through(std::vector<std::string> proxies, bool fromEnvironment = false) {
  SystemRoute route;
  route.fromEnvironment = fromEnvironment;
  if (!proxies.empty()) route.route = std::move(proxies);
  return route;
}

// A Windows proxy list and its bypass list as they apply to one origin.
SystemRoute WindowsRoute(const std::string& proxies, const std::string& bypass,
                         const UrlOrigin& origin) {
  if (proxies.empty() || InBypassList(bypass, origin)) return SystemRoute{};
  return Through(ProxiesForScheme(proxies, origin.scheme));
}

struct Kept {
  SystemRoute route;
  std::chrono::steady_clock::time_point until;
};
constexpr std::chrono::minutes kKeptFor{5};

struct KeptRoutes {
  std::mutex lock;
  std::map<std::string, Kept> byOrigin;
  std::optional<Kept> latest;
};
// Never destroyed: operation threads may still ask while the host's exit
// handlers run.
KeptRoutes& Routes() {
  static auto* routes = new KeptRoutes;
  return *routes;
}

}  // namespace

SystemRoute FixedRoute(const platform::ProxySettings& settings, const UrlOrigin& origin) {
  if (settings.environment) {
    if (settings.environmentProxy.empty() || InNoProxyList(settings.environmentNoProxy, origin)) {
      return SystemRoute{true};
    }
    return Through({settings.environmentProxy}, true);
  }
  return WindowsRoute(settings.fixedProxies, settings.fixedBypass, origin);
}

std::optional<SystemRoute> RouteWithoutLookUp(const platform::ProxySettings& settings,
                                              const UrlOrigin& origin) {
  if (settings.automatic && !settings.environment) return std::nullopt;
  return FixedRoute(settings, origin);
}

SystemRoute RouteOfAnswer(const std::optional<platform::AutomaticAnswer>& answer,
                          const platform::ProxySettings& settings, const UrlOrigin& origin) {
  if (!answer) return FixedRoute(settings, origin);
  if (answer->entries.empty()) return WindowsRoute(answer->proxies, answer->bypass, origin);
  std::vector<std::string> proxies;
  for (const std::string& entry : answer->entries) {
    if (std::optional<std::string> proxy = CurlProxyOf(entry)) proxies.push_back(std::move(*proxy));
  }
  return Through(std::move(proxies));
}

std::string LookUpAddress(const UrlOrigin& origin) { return OriginText(origin) + "/"; }

std::optional<SystemRoute> KeptRoute(const UrlOrigin& origin) {
  KeptRoutes& routes = Routes();
  const std::string key = OriginText(origin);
  std::lock_guard hold(routes.lock);
  const auto found = routes.byOrigin.find(key);
  if (found == routes.byOrigin.end()) return std::nullopt;
  if (std::chrono::steady_clock::now() >= found->second.until) {
    routes.byOrigin.erase(found);
    return std::nullopt;
  }
  return found->second.route;
}

std::optional<SystemRoute> LatestKeptRoute() {
  KeptRoutes& routes = Routes();
  std::lock_guard hold(routes.lock);
  if (!routes.latest || std::chrono::steady_clock::now() >= routes.latest->until) {
    return std::nullopt;
  }
  return routes.latest->route;
}

void KeepRoute(const UrlOrigin& origin, const SystemRoute& route) {
  KeptRoutes& routes = Routes();
  const Kept kept{route, std::chrono::steady_clock::now() + kKeptFor};
  const std::string key = OriginText(origin);
  std::lock_guard hold(routes.lock);
  routes.byOrigin[key] = kept;
  routes.latest = kept;
}

}  // namespace orvu
