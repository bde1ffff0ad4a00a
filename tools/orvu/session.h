// One run of the library inside the tool: a host window of the platform
// stand-in, NetSDK_Init with its title, a message pump on the tool's main
// thread that prints every notification as it arrives, and NetSDK_CleanUp.
//
// The window thread never blocks on the library: calls that wait (the
// clean-up, the picture download of NetSDK_GetUrl) run on another thread
// while the window keeps answering, or the library's sends would stall.
#ifndef ORVU_TOOL_SESSION_H
#define ORVU_TOOL_SESSION_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "tools/orvu/library.h"
#include "tools/orvu/notification.h"
#include "tools/orvu/output.h"

namespace orvu::tool {

// Set by Ctrl-C; every pump loop ends early when it is set.
void InstallInterruptHandler();
bool InterruptRequested();

enum class WaitResult { Done, TimedOut, Interrupted };

class HostSession {
 public:
  HostSession(const NetSdk& api, Output& output);
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  const NetSdk& Api() const { return api_; }

  // Pumps until `done` holds, the time is up or the user interrupts.
  // `tick` runs about four times a second with the time waited so far.
  WaitResult PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                       const std::function<void(std::chrono::milliseconds)>& tick = {});
  // Runs a call that may block on another thread while the window pumps.
  void RunWhilePumping(const std::function<void()>& call);

  // Notifications received so far, in order of arrival.
  const std::vector<Notification>& Received() const { return received_; }
  std::size_t Mark() const { return received_.size(); }

  // Waits for the first notification after `from` that `match` accepts, or
  // (unless `failureEnds` is false) a WM_NETSDK_FAILED.
  struct Awaited {
    WaitResult result = WaitResult::TimedOut;
    std::optional<Notification> notification;
    bool Failed() const;
  };
  Awaited Await(std::size_t from, const std::function<bool(const Notification&)>& match,
                std::chrono::milliseconds timeout, bool failureEnds = true,
                const std::function<void(std::chrono::milliseconds)>& tick = {});

 private:
  static intptr_t Procedure(void* user, uint32_t message, uintptr_t wParam, intptr_t lParam);

  const NetSdk& api_;
  Output& output_;
  std::u16string title_;  // stays valid until NetSDK_CleanUp has returned
  void* window_ = nullptr;
  std::vector<Notification> received_;
};

// A matcher for one message number.
std::function<bool(const Notification&)> IsMessage(std::uint32_t number);
// A matcher for one message number with one lParam.
std::function<bool(const Notification&)> IsMessage(std::uint32_t number, std::intptr_t lParam);

}  // namespace orvu::tool

#endif
