// The current user's proxy settings as the system keeps them, and the
// answer of its automatic configuration: on Windows the user's Internet
// settings and WinHTTP's look-up, on Linux the environment's proxy
// variables, GNOME's mode and libproxy. Only read here; which request goes
// where is decided above (net/system_proxy.h), so nothing here reads an
// address.
#ifndef ORVU_PLATFORM_PROXY_H
#define ORVU_PLATFORM_PROXY_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvu::platform {

struct ProxySettings {
  // Linux: a proxy variable is set (http_proxy, https_proxy, HTTPS_PROXY,
  // all_proxy, ALL_PROXY): the environment decides, as for libcurl.
  bool environment = false;
  // Linux: the variable libcurl takes for the scheme asked about (empty:
  // none for it), and no_proxy (or NO_PROXY).
  std::string environmentProxy;
  std::string environmentNoProxy;
  // Windows: the fixed proxy list and its bypass list, as the settings
  // write them.
  std::string fixedProxies;
  std::string fixedBypass;
  // Automatic configuration is to be asked: on Windows automatic detection
  // or a script's address, on Linux desktop settings that name a proxy or
  // a script (or that cannot be told without libproxy).
  bool automatic = false;
  bool autoDetect = false;    // Windows
  std::string scriptAddress;  // Windows
};

// What the settings say now, for a request of `scheme` ("http", "https").
// Takes no network and loads no plugin.
ProxySettings ReadProxySettings(std::string_view scheme);

// What automatic configuration answers for `originUrl` ("scheme://host:port/",
// the only thing a script is ever asked about), as the system writes it.
struct AutomaticAnswer {
  // Windows: WinHTTP's proxy list and bypass list; no proxies: direct.
  std::string proxies;
  std::string bypass;
  // Linux: libproxy's entries in order ("http://host:3128", "direct://").
  std::vector<std::string> entries;
};
// Can take seconds (discovery, fetching and running a script); nullopt when
// nothing answers (no script found, a script that fails).
std::optional<AutomaticAnswer> AskAutomaticConfiguration(const ProxySettings& settings,
                                                         const std::string& originUrl);

// Loads what AskAutomaticConfiguration needs (libproxy and its plugins on
// Linux), which takes no network but may never return (libproxy 0.4 spins
// when GNOME's settings helper gives no output): called once, on a thread
// of its own that transfers wait for within their time-out, before any
// look-up, so that no look-up thread is the one caught loading libraries
// by the process's exit.
void PrepareAutomaticConfiguration();

}  // namespace orvu::platform

#endif  // ORVU_PLATFORM_PROXY_H
