/*
 * Runs the library against a host window and collects what it sends. PumpMessages delivers a
 * message to Procedure, which decodes, prints and appends it to received_; Await, built on
 * PumpUntil, keeps pumping until an entry of that list matches. A caller should take Mark() before
 * the library call and pass it to Await afterwards, so that an answer arriving early is not
 * missed.
 */
#include "tools/orvu/session.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "tools/orvu/utf.h"

namespace orvu::tool {
namespace {

std::atomic<bool> g_interrupted{false};

// Little is permitted in a signal handler; setting the flag is enough, as PumpUntil polls it.
extern "C" void OnInterrupt(int) { g_interrupted = true; }

constexpr int kPumpSliceMs = 50;

}  // namespace

void InstallInterruptHandler() {
  // Zeroed flags mean no SA_RESTART, so a signal can also break off a blocking system call.
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool InterruptRequested() { return g_interrupted; }

HostSession::HostSession(const NetSdk& api, Output& output)
    : api_(api), output_(output), title_(Utf8ToUtf16("orvu host " + std::to_string(getpid()))) {
  // The window comes before Init, which is given its title. It also keeps this for Procedure, so
  // the session must stay at one address.
  window_ = api_.CreateWindow(title_.c_str(), &HostSession::Procedure, this);
  api_.Init(title_.data());
}

// The order matters: CleanUp runs while the window still answers, one more pump with a zero wait
// takes what is left, and only then is the window destroyed.
HostSession::~HostSession() {
  RunWhilePumping([this] { api_.CleanUp(); });
  api_.PumpMessages(window_, 0);
  api_.DestroyWindow(window_);
}

intptr_t HostSession::Procedure(void* user, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  auto* session = static_cast<HostSession*>(user);
  // The payload is valid only now: decode (and copy) it before returning.
  Notification notification = Decode(session->api_, message, wParam, lParam);
  session->output_.PrintNotification(notification);
  session->received_.push_back(std::move(notification));
  return 0;
}

// The condition is tested before the interrupt and the clock, so an answer already received gives
// Done even with a timeout of zero.
WaitResult HostSession::PumpUntil(const std::function<bool()>& done,
                                  std::chrono::milliseconds timeout,
                                  const std::function<void(std::chrono::milliseconds)>& tick) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto nextTick = start + std::chrono::milliseconds(250);
  while (!done()) {
    if (InterruptRequested()) return WaitResult::Interrupted;
    const auto now = Clock::now();
    if (now - start >= timeout) return WaitResult::TimedOut;
    if (tick && now >= nextTick) {
      tick(std::chrono::duration_cast<std::chrono::milliseconds>(now - start));
      // Advancing from the planned time and not from now keeps the rate: a tick run at 270 ms is
      // still followed by one due at 500.
      nextTick += std::chrono::milliseconds(250);
    }
    api_.PumpMessages(window_, kPumpSliceMs);
  }
  return WaitResult::Done;
}

// There is no timeout here, and an interrupt does not end the wait. The call must not throw: an
// exception leaving the thread ends the process.
void HostSession::RunWhilePumping(const std::function<void()>& call) {
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    call();
    finished = true;
  });
  while (!finished) api_.PumpMessages(window_, kPumpSliceMs);
  // The worker refers to locals of this function, so it has to be joined before they go.
  worker.join();
}

bool HostSession::Awaited::Failed() const {
  return notification && notification->number == WM_NETSDK_FAILED;
}

HostSession::Awaited HostSession::Await(
    std::size_t from, const std::function<bool(const Notification&)>& match,
    std::chrono::milliseconds timeout, bool failureEnds,
    const std::function<void(std::chrono::milliseconds)>& tick) {
  Awaited awaited;
  // Kept outside the condition, so that a notification is tested once across pumps. An index stays
  // valid when received_ reallocates, unlike a pointer, and the match is copied out for the same
  // reason.
  std::size_t next = from;
  awaited.result = PumpUntil(
      [&] {
        for (; next < received_.size(); ++next) {
          const Notification& n = received_[next];
          // A failure that ends the wait also gives WaitResult::Done, so callers have to ask
          // Failed().
          if ((failureEnds && n.number == WM_NETSDK_FAILED) || match(n)) {
            awaited.notification = n;
            return true;
          }
        }
        return false;
      },
      timeout, tick);
  return awaited;
}

std::function<bool(const Notification&)> IsMessage(std::uint32_t number) {
  // Captured by value, so the matcher can outlive this call.
  return [number](const Notification& n) { return n.number == number; };
}

std::function<bool(const Notification&)> IsMessage(std::uint32_t number, std::intptr_t lParam) {
  return
      [number, lParam](const Notification& n) { return n.number == number && n.lParam == lParam; };
}

}  // namespace orvu::tool
