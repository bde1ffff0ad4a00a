#include "host_window.h"

#include <glib-unix.h>
#include <glib.h>

#include <atomic>
#include <thread>

namespace panel {

HostWindow::HostWindow(NetChar* title, MessageHandler handler) : handler_(std::move(handler)) {
  window_ = NetHost_CreateWindow(title, &HostWindow::Procedure, this);
  if (window_ == nullptr) return;
  const int fd = NetHost_WindowEventFd(window_);
  if (fd < 0) return;
  // Level-triggered: the fd stays readable while messages wait, so one
  // dispatch per wake-up is enough and none is missed.
  source_ = g_unix_fd_add(
      fd, G_IO_IN,
      [](int, GIOCondition, gpointer window) -> gboolean {
        NetHost_PumpMessages(window, 0);
        return G_SOURCE_CONTINUE;
      },
      window_);
}

HostWindow::~HostWindow() {
  // The fd belongs to the window: leave the loop before it is closed.
  if (source_ != 0) g_source_remove(source_);
  if (window_ != nullptr) NetHost_DestroyWindow(window_);
}

intptr_t HostWindow::Procedure(void* user, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  static_cast<HostWindow*>(user)->handler_(message, wParam, lParam);
  return 0;
}

void HostWindow::RunWhileAnswering(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
    g_main_context_wakeup(nullptr);
  });
  while (!done) g_main_context_iteration(nullptr, TRUE);
  worker.join();
}

}  // namespace panel
