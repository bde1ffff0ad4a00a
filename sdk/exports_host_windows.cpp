// The host windows of the Linux stand-in (the public header's NetHost_
// exports): thin, behind the same boundary as every other export, over
// the platform's window table.
#if !defined(_WIN32)

#include "orvumember/netsdk.h"
#include "platform/host_windows.h"
#include "sdk/export_boundary.h"

namespace {

using orvu::platform::WindowHandle;

WindowHandle HandleOf(void* window) { return reinterpret_cast<WindowHandle>(window); }

}  // namespace

NETSDK_API void* NetHost_CreateWindow(const char16_t* title, NetHostWndProc proc, void* user) {
  return orvu::AtExportBoundary(static_cast<void*>(nullptr), [&] {
    return reinterpret_cast<void*>(orvu::platform::CreateHostWindow(title, proc, user));
  });
}

NETSDK_API int NetHost_PumpMessages(void* window, int timeoutMs) {
  return orvu::AtExportBoundary(0, [&] {
    return orvu::platform::PumpHostMessages(HandleOf(window), timeoutMs);
  });
}

NETSDK_API int NetHost_WindowEventFd(void* window) {
  return orvu::AtExportBoundary(-1, [&] {
    return orvu::platform::HostWindowEventFd(HandleOf(window));
  });
}

NETSDK_API void NetHost_DestroyWindow(void* window) {
  orvu::AtExportBoundary([&] { orvu::platform::DestroyHostWindow(HandleOf(window)); });
}

#endif
