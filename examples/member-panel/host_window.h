// The library's host window, received through GLib's main loop: the
// window's event fd is a GLib source that pumps whenever messages wait.
#ifndef MEMBER_PANEL_HOST_WINDOW_H
#define MEMBER_PANEL_HOST_WINDOW_H

#include <orvumember/netsdk.h>

#include <cstdint>
#include <functional>

namespace panel {

using MessageHandler = std::function<void(std::uint32_t message, std::uintptr_t wParam,
                                          std::intptr_t lParam)>;

class HostWindow {
 public:
  // Creates the window on the calling thread (which runs the GLib main
  // loop) with `title`, which must outlive it and NetSDK_CleanUp.
  HostWindow(NetChar* title, MessageHandler handler);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  bool ok() const { return window_ != nullptr && source_ != 0; }
  // Runs `work` on another thread while the main loop keeps answering
  // messages, and returns when it is done (for NetSDK_CleanUp, which waits
  // for threads that may be sending to this window).
  void RunWhileAnswering(const std::function<void()>& work);

 private:
  static intptr_t Procedure(void* user, uint32_t message, uintptr_t wParam, intptr_t lParam);

  MessageHandler handler_;
  void* window_ = nullptr;
  unsigned source_ = 0;
};

}  // namespace panel

#endif
