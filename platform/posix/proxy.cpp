// The proxy on Linux: the environment's variables, read as libcurl reads
// them, decide whenever they name a proxy; otherwise libproxy answers from
// the desktop's settings (GSettings) and automatic configuration scripts.
#include <proxy.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/proxy.h"
#include "platform/proxy_lists.h"

namespace orvu::platform {
namespace {

const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// libcurl's order: the scheme's own variable (http_proxy only in lower
// case, so that a CGI's HTTP_PROXY header cannot set it), then all_proxy.
const char* EnvironmentProxyFor(const std::string& scheme) {
  if (scheme == "http") {
    if (const char* value = Variable("http_proxy")) return value;
  } else if (scheme == "https") {
    if (const char* value = Variable("https_proxy")) return value;
    if (const char* value = Variable("HTTPS_PROXY")) return value;
  }
  if (const char* value = Variable("all_proxy")) return value;
  return Variable("ALL_PROXY");
}

bool EnvironmentNamesAProxy() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    if (Variable(name) != nullptr) return true;
  }
  return false;
}

SystemProxy FromEnvironment(const RequestTarget& target) {
  SystemProxy answer;
  answer.source = ProxySource::Environment;
  const char* proxy = EnvironmentProxyFor(target.scheme);
  const char* noProxy = Variable("no_proxy");
  if (noProxy == nullptr) noProxy = Variable("NO_PROXY");
  if (proxy != nullptr && !(noProxy != nullptr && InNoProxyList(noProxy, target))) {
    answer.route = {proxy};
  }
  return answer;
}

// One factory for the process, never freed: it loads its plugins once, and
// operation threads may still ask while the host's exit handlers run.
pxProxyFactory* Factory() {
  static pxProxyFactory* const factory = px_proxy_factory_new();
  return factory;
}

struct ProxyListFree {
  void operator()(char** list) const { px_proxy_factory_free_proxies(list); }
};

// A libproxy answer as libcurl takes proxies: "direct://" is a direct
// connection, "socks://" SOCKS5; schemes libcurl cannot use are left out.
std::optional<std::string> CurlProxyOf(std::string_view entry) {
  if (entry == "direct://") return std::string();
  const std::size_t colon = entry.find("://");
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = entry.substr(0, colon);
  if (scheme == "socks") return "socks5" + std::string(entry.substr(colon));
  for (const std::string_view usable : {"http", "https", "socks4", "socks4a", "socks5", "socks5h"}) {
    if (scheme == usable) return std::string(entry);
  }
  return std::nullopt;
}

SystemProxy FromDesktop(const std::string& origin) {
  SystemProxy answer;
  pxProxyFactory* factory = Factory();
  if (factory == nullptr) return answer;
  const std::unique_ptr<char*, ProxyListFree> list(px_proxy_factory_get_proxies(factory, origin.c_str()));
  if (!list) return answer;
  std::vector<std::string> route;
  for (char** entry = list.get(); *entry != nullptr; ++entry) {
    if (std::optional<std::string> proxy = CurlProxyOf(*entry)) route.push_back(std::move(*proxy));
  }
  if (!route.empty()) answer.route = std::move(route);
  return answer;
}

}  // namespace

SystemProxy SystemProxyFor(const std::string& url, ProxyLookup lookup) {
  const std::optional<RequestTarget> target = TargetOf(url);
  if (!target) return SystemProxy{};
  if (EnvironmentNamesAProxy()) return FromEnvironment(*target);
  if (std::optional<SystemProxy> kept = KeptAnswer(*target)) return *kept;
  // libproxy may fetch and run a script, or look for one on the network.
  if (lookup == ProxyLookup::KeptOnly) return LatestKeptAnswer().value_or(SystemProxy{});
  SystemProxy answer = FromDesktop(OriginUrl(*target));
  KeepAnswer(*target, answer);
  return answer;
}

void PrepareSystemProxy() { Factory(); }

}  // namespace orvu::platform
