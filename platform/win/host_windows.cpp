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
// How long a window judged hung at the send is asked again, and how often.
constexpr ULONGLONG kHungVerdictMs = 400;
constexpr DWORD kHungRetryPauseMs = 20;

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
  const HWND target = reinterpret_cast<HWND>(window);
  const ULONGLONG first = GetTickCount64();
  for (;;) {
    const ULONGLONG sent = GetTickCount64();
    if (SendMessageTimeoutW(target, message, wParam, lParam, SMTO_ABORTIFHUNG | SMTO_NOTIMEOUTIFNOTHUNG,
                            kSendTimeoutMs, nullptr) != 0) {
      return true;
    }
    if (GetLastError() != ERROR_TIMEOUT) return false;  // no such window any more
    const ULONGLONG now = GetTickCount64();
    // Refused at once as hung: the message was never queued, so sending it
    // again cannot bring it twice. The verdict is the system's guess at one
    // instant (Wine judges a thread that has just woken in GetMessage
    // hung), so it is taken again for a short while before the message is
    // given up.
    if (now - sent < kSendTimeoutMs / 2 && now - first < kHungVerdictMs) {
      Sleep(kHungRetryPauseMs);
      continue;
    }
    // A send that timed out may leave its message behind in the queue.
    if (payload) {
      std::lock_guard guard(Abandoned().lock);
      Abandoned().kept.push_back(std::move(payload));
    }
    return false;
  }
}

void ReleaseAbandonedPayloads() {
  std::vector<std::shared_ptr<const void>> released;
  {
    std::lock_guard guard(Abandoned().lock);
    released.swap(Abandoned().kept);
  }
}

}  // namespace orvu::platform
