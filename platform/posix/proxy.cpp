// The proxy settings on Linux: the environment's variables, which decide
// whenever one names a proxy (as for libcurl); otherwise the desktop's
// settings. GNOME's mode is read through GSettings itself, so that a
// desktop whose settings name no proxy never loads libproxy, whose
// plugins (a JavaScript engine among them) are worth megabytes; libproxy is
// loaded when the settings name a proxy or a script, and answers from them.
#include <dlfcn.h>

#include <cstdlib>
#include <memory>

#include "platform/posix/desktop_proxy_mode.h"
#include "platform/proxy.h"

namespace orvu::platform {
namespace {

const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// libcurl's order: the scheme's own variable (http_proxy only in lower
// case, so that a CGI's HTTP_PROXY header cannot set it), then all_proxy.
const char* EnvironmentProxyFor(std::string_view scheme) {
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
  if (EnvironmentNamesAProxy()) {
    settings.environment = true;
    if (const char* proxy = EnvironmentProxyFor(scheme)) settings.environmentProxy = proxy;
    const char* noProxy = Variable("no_proxy");
    if (noProxy == nullptr) noProxy = Variable("NO_PROXY");
    if (noProxy != nullptr) settings.environmentNoProxy = noProxy;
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
