// Threads, their system ids and sleeping on POSIX.
#include <unistd.h>

#include <mutex>
#include <system_error>
#include <thread>

#include "platform/test_control.h"
#include "platform/threads.h"

namespace orvu::platform {

struct Thread::State {
  std::thread thread;
};

Thread::Thread(std::function<void()> body) : state_(new State) {
  // The switch throws what std::thread itself throws when no thread can be started, so callers
  // meet the same error either way.
  if (TestSwitchValue(TestSwitch::ThreadStartsFail) != 0) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  state_->thread = std::thread(std::move(body));
}

// A std::thread destroyed while still joinable ends the process through std::terminate, so Join
// must have run before the state goes.
void Thread::StateDeleter::operator()(State* state) const { delete state; }

void Thread::Join() {
  // A second Join, or one after the detach below, returns here without waiting.
  if (!state_ || !state_->thread.joinable()) return;
  if (state_->thread.get_id() == std::this_thread::get_id()) {
    state_->thread.detach();  // a thread cannot wait for itself
  } else {
    state_->thread.join();
  }
}

bool Thread::Joinable() const { return state_ && state_->thread.joinable(); }

bool Thread::IsCurrent() const {
  // After a join or detach the stored id is the empty one, which equals no running thread's id.
  return state_ && state_->thread.get_id() == std::this_thread::get_id();
}

void SleepMs(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::uint64_t CurrentThreadId() { return static_cast<std::uint64_t>(gettid()); }

}  // namespace orvu::platform
