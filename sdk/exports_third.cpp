// QQ and WeChat login and the browser hand-off.
#include <algorithm>

#include "codec/text_convert.h"
#include "orvumember/netsdk.h"
#include "sdk/browser_handoff.h"
#include "sdk/export_boundary.h"
#include "sdk/manager_lease.h"

static_assert(NETSDK_GETURL_BUFFER_CAPACITY >= sizeof("user_error"),
              "the buffer must at least hold the error payload");

NETSDK_API void NetSDK_Third_Login(THIRD_LOGIN_WAY way) {
  orvu::AtExportBoundary([&] {
    const orvu::ManagerLease manager;
    if (manager) manager->Groups().third.StartLogin(way);
  });
}

NETSDK_API _MSG_BROWSER NetSDK_GetUrl(NetChar* address, NetChar* const buffer) {
  return orvu::AtExportBoundary(MSG_BROWSER_NONE, [&] {
    using orvu::WideString;
    // Without a buffer nothing can be reported, so nothing is taken over.
    const std::size_t capacity = buffer ? NETSDK_GETURL_BUFFER_CAPACITY : 0;
    if (buffer) buffer[0] = 0;

    // Browsers report percent-encoded ASCII, which this leaves as it is.
    const WideString text = orvu::Utf8ToWide(orvu::WideToAnsi(orvu::WideFromExport(address)));
    const _MSG_BROWSER kind = orvu::ClassifyBrowserAddress(text);
    WideString payload;
    switch (kind) {
      case MSG_BROWSER_PAY_SUCCESS: payload = orvu::ReadPayPageAddress(text); break;
      case MSG_BROWSER_QQ_LOGIN:
      case MSG_BROWSER_WEIXIN_LOGIN: {
        // Held until the download it makes has ended: the clean-up ends
        // that download and waits for this lease.
        const orvu::ManagerLease manager;
        payload = orvu::TakeOverLoginResult(text, capacity, manager ? &manager->Groups().third : nullptr);
        break;
      }
      default: break;
    }
    // A payload is never cut inside a field: one that does not fit is not
    // written at all (a login one has become "user_error" already).
    if (payload.size() < capacity) std::copy_n(payload.c_str(), payload.size() + 1, buffer);
    return kind;
  });
}
