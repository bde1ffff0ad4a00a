// Notifications reach the host through the window manager: the window is
// looked up by its title for every message and sent the message with the
// hung-window time-out.
#include <mutex>
#include <vector>

#include "platform/host_windows.h"
#include "platform/win/win32.h"

namespace orvu::platform {
namespace {
constexpr UINT kSendTimeoutMs = 100;

// A message whose send gave up stays in the window's queue and may still
// be handled; its payload waits here until the clean-up. Never destroyed:
// a send may give up while the process exits.
struct AbandonedPayloads {
  std::mutex lock;
  std::vector<std::shared_ptr<const void>> kept;
};

AbandonedPayloads& Abandoned() {
  static auto* abandoned = new AbandonedPayloads;
  return *abandoned;
}

}  // namespace

WindowHandle FindWindowByTitle(const NetChar* title) {
  if (title == nullptr) return 0;
  return reinterpret_cast<WindowHandle>(FindWindowW(nullptr, title));
}

bool SendMessageAbortIfHung(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam, std::shared_ptr<const void> payload) {
  if (window == 0) return false;
  const bool delivered =
      SendMessageTimeoutW(reinterpret_cast<HWND>(window), message, wParam, lParam,
                          SMTO_ABORTIFHUNG | SMTO_NOTIMEOUTIFNOTHUNG, kSendTimeoutMs, nullptr) != 0;
  // Only a send that timed out leaves its message behind in the queue.
  if (!delivered && payload && GetLastError() == ERROR_TIMEOUT) {
    std::lock_guard guard(Abandoned().lock);
    Abandoned().kept.push_back(std::move(payload));
  }
  return delivered;
}

void ReleaseAbandonedPayloads() {
  std::vector<std::shared_ptr<const void>> released;
  {
    std::lock_guard guard(Abandoned().lock);
    released.swap(Abandoned().kept);
  }
}

}  // namespace orvu::platform
