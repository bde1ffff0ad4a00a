#include "net/proxy_route.h"

#include "net/easy_options.h"
#include "net/proxy_discovery.h"
#include "net/service_endpoints.h"
#include "net/transfer_log.h"
#include "net/transfer_loop.h"
#include "net/url_origin.h"
#include "platform/test_control.h"

namespace orvu {
namespace {

// Worth the next hop: nothing reached the service through this one.
bool Unreached(CURLcode code) {
  // CURLE_COULDNT_RESOLVE_HOST and CURLE_OPERATION_TIMEDOUT are not in this set, so either one
  // ends the walk over the hops.
  return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_PROXY;
}

}  // namespace

std::optional<std::vector<ProxyHop>> ProxyRouteFor(TransferEnd& end, TransferKind kind,
                                                   const std::optional<UrlOrigin>& origin,
                                                   std::chrono::steady_clock::time_point deadline) {
  const std::string& setting = CurrentEndpoints().proxy;
  if (setting == "none") return std::vector{ProxyHop{"", "setting"}};
  if (!setting.empty()) return std::vector{ProxyHop{setting, "setting"}};
  if (!origin) return std::vector{ProxyHop{"", "system"}};  // no address a setting could name
  const std::optional<SystemRoute> found = SystemRouteFor(end, kind, *origin, deadline);
  if (!found) return std::nullopt;
  const diag::Literal from =
      found->fromEnvironment ? diag::Literal("environment") : diag::Literal("system");
  std::vector<ProxyHop> hops;
  for (const std::string& address : found->route) hops.push_back(ProxyHop{address, from});
  if (hops.empty()) hops.push_back(ProxyHop{"", from});
  return hops;
}

CURLcode PerformRouted(TransferEnd& end, TransferKind kind, CURL* handle, diag::Literal method,
                       const std::string& url, const std::optional<UrlOrigin>& origin,
                       std::chrono::milliseconds timeout, CURLcode optionsSet) {
  using Clock = std::chrono::steady_clock;
  if (optionsSet != CURLE_OK) {
    TransferLog(handle, method, url, ProxyHop{"", "setting"}).NotSent(optionsSet, "option-refused");
    return optionsSet;
  }
  const Clock::time_point deadline = Clock::now() + platform::Scaled(timeout);
  const std::optional<std::vector<ProxyHop>> route = ProxyRouteFor(end, kind, origin, deadline);
  if (!route) {
    // Ended (or out of time) while the settings were still being looked
    // up: logged and reported as a transfer ended there.
    const std::optional<Clock::time_point> endsAt = end.EndOf(kind);
    const CURLcode code =
        endsAt && Clock::now() >= *endsAt ? CURLE_ABORTED_BY_CALLBACK : CURLE_OPERATION_TIMEDOUT;
    const ProxyHop unknown{"", "system-look-up-unfinished"};
    TransferLog(handle, method, url, unknown).Ended(code);
    return code;
  }
  const std::vector<ProxyHop>& hops = *route;
  CURLcode code = CURLE_COULDNT_CONNECT;
  for (std::size_t i = 0; i < hops.size(); ++i) {
    const ProxyHop& hop = hops[i];
    // The settings' answer (a discovery, a script) took its share too.
    // Rounded up: libcurl counts whole milliseconds, and a time-out cut
    // down to them would end the transfer before its time.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return CURLE_OPERATION_TIMEDOUT;
    if (!hop.address.empty() && !IsUsableProxyAddress(hop.address)) {
      // libcurl's own code for a proxy it cannot read; the next hop may do.
      code = CURLE_COULDNT_RESOLVE_PROXY;
      TransferLog(handle, method, url, hop).NotSent(code, "proxy-address-unusable");
      continue;
    }
    // Exactly this hop: an empty address is a direct connection, and an
    // empty list keeps the environment's no_proxy from changing the route.
    EasyOptions options(handle);
    options.Set(CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()))
        .Set(CURLOPT_PROXY, hop.address.c_str())
        .Set(CURLOPT_NOPROXY, "");
    TransferLog log(handle, method, url, hop);
    if (options.Result() != CURLE_OK) {
      log.NotSent(options.Result(), "option-refused");
      return options.Result();
    }
    code = TransferLoop::Perform(end, handle, kind);
    log.Ended(code);
    if (!Unreached(code)) break;
  }
  return code;
}

}  // namespace orvu
