// The proxy settings on Linux: the environment's variables, which decide
// whenever one names a proxy (as for libcurl); otherwise the desktop's
// settings. GNOME's mode is read through GSettings itself, so that a
// desktop whose settings name no proxy never loads libproxy, whose
// plugins (a JavaScript engine among them) are worth megabytes; libproxy is
// loaded when the settings name a proxy or a script, and answers from them.
#include <dlfcn.h>

#include <cstdlib>
#include <iterator>
#include <memory>

#include "platform/posix/desktop_proxy_mode.h"
#include "platform/proxy.h"

namespace orvu::platform {
namespace {

// The variables that decide a proxy, each read once per look-up (a transfer
// asks for several). Through getenv, not a walk of environ of our own: a
// host that changes its environment while threads read it keeps its
// setenv apart from getenv, the reader it knows of.
struct ProxyVariables {
  static constexpr const char* kNames[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                           "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
  const char* values[std::size(kNames)] = {};

  ProxyVariables() {
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
      const char* value = std::getenv(kNames[i]);
      if (value != nullptr && *value != '\0') values[i] = value;  // unset or empty
    }
  }
  const char* Get(std::string_view name) const {
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
      if (name == kNames[i]) return values[i];
    }
    return nullptr;
  }
  // A proxy variable is set: the environment decides, as for libcurl.
  bool NameAProxy() const {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      if (Get(name) != nullptr) return true;
    }
    return false;
  }
  // libcurl's order: the scheme's own variable (http_proxy only in lower
  // case, so that a CGI's HTTP_PROXY header cannot set it), then all_proxy.
  const char* ProxyFor(std::string_view scheme) const {
    const char* own = nullptr;
    if (scheme == "http") own = Get("http_proxy");
    if (scheme == "https") own = Get("https_proxy") ? Get("https_proxy") : Get("HTTPS_PROXY");
    if (own != nullptr) return own;
    return Get("all_proxy") ? Get("all_proxy") : Get("ALL_PROXY");
  }
  const char* NoProxy() const { return Get("no_proxy") ? Get("no_proxy") : Get("NO_PROXY"); }
};

// libproxy, loaded on first use and never unloaded: its factory loads its
// plugins once, and look-up threads may still use it while the host's exit
// handlers run.
struct Libproxy {
  using Factory = void*;
  Factory (*factoryNew)() = nullptr;
  char** (*getProxies)(Factory, const char*) = nullptr;
  void (*freeProxies)(char**) = nullptr;
  Factory factory = nullptr;
};

const Libproxy* LoadedLibproxy() {
  static const Libproxy* const loaded = []() -> const Libproxy* {
    void* library = dlopen("libproxy.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr) return nullptr;
    auto proxy = std::make_unique<Libproxy>();
    proxy->factoryNew = reinterpret_cast<Libproxy::Factory (*)()>(dlsym(library, "px_proxy_factory_new"));
    proxy->getProxies = reinterpret_cast<char** (*)(Libproxy::Factory, const char*)>(
        dlsym(library, "px_proxy_factory_get_proxies"));
    proxy->freeProxies =
        reinterpret_cast<void (*)(char**)>(dlsym(library, "px_proxy_factory_free_proxies"));
    if (!proxy->factoryNew || !proxy->getProxies || !proxy->freeProxies) return nullptr;
    proxy->factory = proxy->factoryNew();
    return proxy->factory != nullptr ? proxy.release() : nullptr;
  }();
  return loaded;
}

}  // namespace

ProxySettings ReadProxySettings(std::string_view scheme) {
  ProxySettings settings;
  const ProxyVariables variables;
  if (variables.NameAProxy()) {
    settings.environment = true;
    if (const char* proxy = variables.ProxyFor(scheme)) settings.environmentProxy = proxy;
    if (const char* noProxy = variables.NoProxy()) settings.environmentNoProxy = noProxy;
    return settings;
  }
  settings.automatic = posix::DesktopMayNameAProxy();
  return settings;
}

std::optional<AutomaticAnswer> AskAutomaticConfiguration(const ProxySettings&,
                                                         const std::string& originUrl) {
  const Libproxy* libproxy = LoadedLibproxy();
  if (libproxy == nullptr) return std::nullopt;
  struct FreeList {
    void (*free)(char**);
    void operator()(char** list) const { free(list); }
  };
  const std::unique_ptr<char*, FreeList> list(
      libproxy->getProxies(libproxy->factory, originUrl.c_str()), FreeList{libproxy->freeProxies});
  if (!list) return std::nullopt;
  AutomaticAnswer answer;
  for (char** entry = list.get(); *entry != nullptr; ++entry) answer.entries.emplace_back(*entry);
  return answer;
}

void PrepareAutomaticConfiguration() { LoadedLibproxy(); }

}  // namespace orvu::platform
