// The proxy settings on Windows: the current user's Internet settings as
// WinHTTP reads them, and WinHTTP's automatic configuration (discovery or
// a script's address) for one origin.
#include "platform/proxy.h"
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

}  // namespace

ProxySettings ReadProxySettings(std::string_view) {
  ProxySettings settings;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return settings;
  const WinHttpText scriptAddress(config.lpszAutoConfigUrl);
  const WinHttpText proxies(config.lpszProxy);
  const WinHttpText bypass(config.lpszProxyBypass);
  settings.fixedProxies = Narrow(proxies.get());
  settings.fixedBypass = Narrow(bypass.get());
  settings.scriptAddress = Narrow(scriptAddress.get());
  settings.autoDetect = config.fAutoDetect != FALSE;
  settings.automatic = settings.autoDetect || !settings.scriptAddress.empty();
  return settings;
}

std::optional<AutomaticAnswer> AskAutomaticConfiguration(const ProxySettings& settings,
                                                         const std::string& originUrl) {
  const InternetHandle session(WinHttpOpen(L"OrvuMember", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                           WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return std::nullopt;
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (settings.autoDetect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  const std::wstring scriptAddress = Widened(settings.scriptAddress);
  if (!scriptAddress.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = scriptAddress.c_str();
  }
  options.fAutoLogonIfChallenged = TRUE;
  const std::wstring origin = Widened(originUrl);
  WINHTTP_PROXY_INFO info{};
  if (!WinHttpGetProxyForUrl(session.get(), origin.c_str(), &options, &info)) return std::nullopt;
  const WinHttpText proxies(info.lpszProxy);
  const WinHttpText bypass(info.lpszProxyBypass);
  AutomaticAnswer answer;
  if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
    answer.proxies = Narrow(proxies.get());
    answer.bypass = Narrow(bypass.get());
  }
  return answer;
}

// WinHTTP loads nothing that an exit could catch half done.
void PrepareAutomaticConfiguration() {}

}  // namespace orvu::platform
