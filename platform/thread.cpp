// What both halves' threads share: ownership and joining on the way out.
#include <atomic>

#include "platform/platform.h"

namespace orvu::platform {
namespace {
std::atomic<bool> g_threadStartsFail{false};
}

void SetThreadStartsFailForTesting(bool fail) { g_threadStartsFail.store(fail); }
bool ThreadStartsFailForTesting() { return g_threadStartsFail.load(); }

Thread::Thread() = default;
Thread::Thread(Thread&& other) noexcept = default;

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    Join();
    state_ = std::move(other.state_);
  }
  return *this;
}

Thread::~Thread() { Join(); }

}  // namespace orvu::platform
