// The proxy on Windows: the current user's Internet settings, as WinHTTP
// reads them. Automatic configuration (discovery or a script address) is
// asked per request origin and wins when it answers; a fixed proxy with
// its bypass list is used otherwise.
#include "platform/proxy.h"
#include "platform/proxy_lists.h"
#include "platform/win/win32.h"  // first: winhttp.h needs it

#include <winhttp.h>

#include <memory>
#include <optional>

namespace orvu::platform {
namespace {

// The texts WinHTTP allocates for its caller.
struct GlobalFreeText {
  void operator()(wchar_t* text) const { GlobalFree(text); }
};
using WinHttpText = std::unique_ptr<wchar_t, GlobalFreeText>;

struct InternetCloser {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetCloser>;

std::string Narrow(const wchar_t* text) {
  if (text == nullptr || *text == 0) return {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return {};
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(bytes - 1));
  return out;
}

std::wstring Widened(const std::string& text) {
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (units <= 1) return {};
  std::wstring out(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), units);
  out.resize(static_cast<std::size_t>(units - 1));
  return out;
}

// A proxy list and its bypass list as they apply to one request.
SystemProxy Route(const RequestTarget& target, const std::string& proxies,
                  const std::string& bypass) {
  SystemProxy answer;
  if (proxies.empty() || InBypassList(bypass, target)) return answer;
  std::vector<std::string> route = ProxiesForScheme(proxies, target.scheme);
  if (!route.empty()) answer.route = std::move(route);
  return answer;
}

// What discovery or the script says for the origin; nullopt when neither
// answers (no script found, a script that fails).
std::optional<SystemProxy> Automatic(const RequestTarget& target, bool detect,
                                     const wchar_t* scriptAddress) {
  const InternetHandle session(WinHttpOpen(L"OrvuMember", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                           WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return std::nullopt;
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (detect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  if (scriptAddress != nullptr && *scriptAddress != 0) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = scriptAddress;
  }
  options.fAutoLogonIfChallenged = TRUE;
  const std::wstring origin = Widened(OriginUrl(target));
  WINHTTP_PROXY_INFO info{};
  if (!WinHttpGetProxyForUrl(session.get(), origin.c_str(), &options, &info)) return std::nullopt;
  const WinHttpText proxies(info.lpszProxy);
  const WinHttpText bypass(info.lpszProxyBypass);
  if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) return SystemProxy{};
  return Route(target, Narrow(proxies.get()), Narrow(bypass.get()));
}

}  // namespace

SystemProxy SystemProxyFor(const std::string& url, ProxyLookup lookup) {
  const std::optional<RequestTarget> target = TargetOf(url);
  if (!target) return SystemProxy{};
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return SystemProxy{};
  const WinHttpText scriptAddress(config.lpszAutoConfigUrl);
  const WinHttpText proxies(config.lpszProxy);
  const WinHttpText bypass(config.lpszProxyBypass);
  const SystemProxy fixed = Route(*target, Narrow(proxies.get()), Narrow(bypass.get()));
  if (!config.fAutoDetect && !scriptAddress) return fixed;
  if (std::optional<SystemProxy> kept = KeptAnswer(*target)) return *kept;
  if (lookup == ProxyLookup::KeptOnly) return LatestKeptAnswer().value_or(fixed);
  // A failed discovery is kept too, so that it is not waited for again soon.
  const SystemProxy answer =
      Automatic(*target, config.fAutoDetect != FALSE, scriptAddress.get()).value_or(fixed);
  KeepAnswer(*target, answer);
  return answer;
}

// WinHTTP loads nothing that an exit could catch half done.
void PrepareSystemProxy() {}

}  // namespace orvu::platform
