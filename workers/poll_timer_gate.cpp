/*
 * Maps integer tokens to poll objects, so a timer carries a number instead of a pointer. Enter
 * looks up and counts a callback under one lock; Close removes only the token, so callbacks
 * already counted hold WaitIdle until they leave.
 */
#include "workers/poll_timer_gate.h"

namespace orvu {
namespace {

std::uintptr_t TokenValue(void* token) { return reinterpret_cast<std::uintptr_t>(token); }

}  // namespace

PollTimerGate& PollTimerGate::Instance() {
  // Never destroyed: a late callback may still pass during the exit handlers.
  static PollTimerGate* gate = new PollTimerGate;
  return *gate;
}

void* PollTimerGate::Open(CNet_Poll* poll) {
  std::lock_guard guard(lock_);
  // Not reusing closed values keeps a late callback from reaching a newer timer.
  const std::uintptr_t token = nextToken_++;
  open_.emplace(token, poll);
  return reinterpret_cast<void*>(token);
}

void PollTimerGate::Close(void* token) {
  std::lock_guard guard(lock_);
  open_.erase(TokenValue(token));
}

CNet_Poll* PollTimerGate::Enter(void* token) {
  std::lock_guard guard(lock_);
  const auto found = open_.find(TokenValue(token));
  if (found == open_.end()) return nullptr;
  ++running_[found->second];
  return found->second;
}

void PollTimerGate::Leave(CNet_Poll* poll) {
  {
    std::lock_guard guard(lock_);
    const auto found = running_.find(poll);
    // WaitIdle tests for absence, so the entry goes at zero.
    if (found != running_.end() && --found->second == 0) running_.erase(found);
  }
  left_.notify_all();
}

void PollTimerGate::WaitIdle(CNet_Poll* poll) {
  std::unique_lock guard(lock_);
  left_.wait(guard, [&] { return running_.find(poll) == running_.end(); });
}

}  // namespace orvu
