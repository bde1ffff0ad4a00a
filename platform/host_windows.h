// The host's windows and the messages sent to them.
#ifndef ORVU_PLATFORM_HOST_WINDOWS_H
#define ORVU_PLATFORM_HOST_WINDOWS_H

#include <cstdint>
#include <memory>

#include "orvumember/netsdk.h"

namespace orvu::platform {

using WindowHandle = std::uintptr_t;  // 0: no window

// The live top-level window whose title equals `title`, compared
// case-insensitively; 0 when none has it.
WindowHandle FindWindowByTitle(const NetChar* title);

// Sends and waits until the window procedure has returned. Gives up within
// 100 ms when the owner thread counts as hung (abort-if-hung, no time-out
// while not hung). Returns false when the message was not delivered.
//
// `payload` owns what wParam or lParam point to. A send that gives up may
// leave the procedure still reading it (it has started, or starts later),
// so the payload is then kept: by the Linux stand-in until the procedure
// has returned, on Windows until ReleaseAbandonedPayloads.
bool SendMessageAbortIfHung(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam, std::shared_ptr<const void> payload = nullptr);
// Lets go of the payloads of sends that gave up (Windows; nothing to do on
// Linux). Only once no window procedure can still be handling them: after
// the last send of NetSDK_CleanUp.
void ReleaseAbandonedPayloads();

#if !defined(_WIN32)
// The host's side of the Linux stand-in, behind the NetHost_ exports (see
// the public header): the thread that creates a window owns it and alone
// has its messages dispatched, inside PumpHostMessages.
WindowHandle CreateHostWindow(const char16_t* title, NetHostWndProc proc, void* user);  // 0: none
int PumpHostMessages(WindowHandle window, int timeoutMs);  // how many were dispatched
int HostWindowEventFd(WindowHandle window);                 // -1 for an unknown window
void DestroyHostWindow(WindowHandle window);
#endif

}  // namespace orvu::platform

#endif
