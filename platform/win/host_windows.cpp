// Notifications reach the host through the window manager: the window is
// looked up by its title for every message and sent the message with the
// hung-window time-out.
#include "platform/platform.h"
#include "platform/win/win32.h"

namespace orvu::platform {
namespace {
constexpr UINT kSendTimeoutMs = 100;
}

WindowHandle FindWindowByTitle(const NetChar* title) {
  if (title == nullptr) return 0;
  return reinterpret_cast<WindowHandle>(FindWindowW(nullptr, title));
}

bool SendMessageAbortIfHung(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam) {
  if (window == 0) return false;
  return SendMessageTimeoutW(reinterpret_cast<HWND>(window), message, wParam, lParam,
                             SMTO_ABORTIFHUNG | SMTO_NOTIMEOUTIFNOTHUNG, kSendTimeoutMs,
                             nullptr) != 0;
}

}  // namespace orvu::platform
