#include "net/proxy_route.h"

#include "net/hosts_thread.h"
#include "net/service_endpoints.h"
#include "net/transfer_log.h"
#include "net/transfer_loop.h"
#include "platform/test_control.h"
#include "platform/proxy.h"

namespace orvu {
namespace {

// Worth the next hop: nothing reached the service through this one.
bool Unreached(CURLcode code) {
  return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_PROXY;
}

}  // namespace

std::vector<ProxyHop> ProxyRouteFor(const std::string& url) {
  const std::string setting = CurrentEndpoints().proxy;
  if (setting == "none") return {ProxyHop{"", "setting"}};
  if (!setting.empty()) return {ProxyHop{setting, "setting"}};
  const platform::SystemProxy system = platform::SystemProxyFor(
      url, OnTheHostsThread::Here() ? platform::ProxyLookup::KeptOnly : platform::ProxyLookup::Full);
  const diag::Literal from =
      system.source == platform::ProxySource::Environment ? diag::Literal("environment")
                                                          : diag::Literal("system");
  std::vector<ProxyHop> hops;
  for (const std::string& address : system.route) hops.push_back(ProxyHop{address, from});
  if (hops.empty()) hops.push_back(ProxyHop{"", from});
  return hops;
}

CURLcode PerformRouted(TransferEnd& end, TransferKind kind, CURL* handle, diag::Literal method,
                       const std::string& url, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + platform::Scaled(timeout);
  const std::vector<ProxyHop> hops = ProxyRouteFor(url);
  CURLcode code = CURLE_COULDNT_CONNECT;
  for (std::size_t i = 0; i < hops.size(); ++i) {
    // The settings' answer (a discovery, a script) took its share too.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return CURLE_OPERATION_TIMEDOUT;
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    // An empty text: straight to the service, whatever the environment says.
    curl_easy_setopt(handle, CURLOPT_PROXY, hops[i].address.c_str());
    TransferLog log(handle, method, url, hops[i]);
    code = TransferLoop::Perform(end, handle, kind);
    log.Ended(code);
    if (!Unreached(code)) break;
  }
  return code;
}

long TunnelRefusal(CURL* handle) {
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &status);
  return status >= 300 ? status : 0;
}

}  // namespace orvu
