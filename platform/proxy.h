// The proxy the current user's settings name for one request address, as
// the desktop's own applications find it: on Windows the user's Internet
// settings through WinHTTP (a fixed proxy with its bypass list, or
// automatic configuration), on Linux the environment's proxy variables as
// libcurl reads them and, when they name none, the desktop's settings and
// automatic configuration scripts through libproxy.
#ifndef ORVU_PLATFORM_PROXY_H
#define ORVU_PLATFORM_PROXY_H

#include <string>
#include <vector>

namespace orvu::platform {

enum class ProxySource {
  Environment,  // http_proxy, https_proxy, all_proxy, no_proxy (Linux)
  Desktop,      // the user's system settings (WinHTTP, libproxy)
};

struct SystemProxy {
  ProxySource source = ProxySource::Desktop;
  // The ways to try, in order: a proxy address ("http://host:port", with
  // user and password where the settings carry them) or an empty text for
  // a direct connection. Never empty.
  std::vector<std::string> route{std::string()};
};

// How far an answer may go to find the proxy.
enum class ProxyLookup {
  // Whatever it takes: automatic configuration can take seconds
  // (discovery, fetching and running a script), on an operation's thread.
  Full,
  // At once, for the host's own thread: an answer kept for the address,
  // else the one found last for any address, else what the settings say
  // without automatic configuration (the environment, the fixed proxy).
  KeptOnly,
};

// What the settings say for `url`. Answers of the automatic configuration
// are kept for a while per scheme, host and port.
SystemProxy SystemProxyFor(const std::string& url, ProxyLookup lookup = ProxyLookup::Full);

// Loads what the look-ups need (libproxy's plugins on Linux), which takes
// no network: on a thread the clean-up joins, so that no look-up thread
// left running is caught loading libraries by the process's exit.
void PrepareSystemProxy();

}  // namespace orvu::platform

#endif  // ORVU_PLATFORM_PROXY_H
