// What both halves' threads share: ownership and joining on the way out.
#include "platform/threads.h"

namespace orvu::platform {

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
