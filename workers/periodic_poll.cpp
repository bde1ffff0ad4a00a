#include "workers/periodic_poll.h"

#include <mutex>
#include <system_error>

#include "diag/operation_scope.h"
#include "workers/poll_timer_gate.h"

namespace orvu {

CNet_Poll::~CNet_Poll() { Shutdown(); }

void CNet_Poll::Start(std::string text, std::uint32_t periodMs) {
  std::lock_guard guard(stateLock_);
  if (startCount_ != 0) return;
  PollTimerGate& gate = PollTimerGate::Instance();
  void* token = gate.Open(this);
  const auto period = platform::Scaled(std::chrono::milliseconds(periodMs));
  const platform::TimerId id =
      platform::StartPeriodicTimer(static_cast<std::uint32_t>(period.count()), &TimerProcedure, token);
  if (id == 0) {
    // Stays stopped, so that a later Start tries again.
    gate.Close(token);
    return;
  }
  pollText_ = std::move(text);
  timerId_ = id;
  timerToken_ = token;
  startCount_ = 1;
}

void CNet_Poll::Stop() {
  std::lock_guard guard(stateLock_);
  KillTimer();
  startCount_ = 0;
}

bool CNet_Poll::Polling() {
  std::lock_guard guard(stateLock_);
  return startCount_ != 0;
}

void CNet_Poll::Shutdown() {
  CNet_Poll::Stop();  // no virtual call from a destructor
  PollTimerGate::Instance().WaitIdle(this);
  // No callback runs any more; the timer's thread ends with the poll.
  platform::JoinKilledTimers();
}

std::optional<std::string> CNet_Poll::WatchedText(Watch watch) {
  std::lock_guard guard(stateLock_);
  if (startCount_ == 0 || timerToken_ != watch) return std::nullopt;
  return pollText_;
}

bool CNet_Poll::IfWatching(Watch watch, const std::function<void()>& change) {
  std::lock_guard guard(stateLock_);
  if (startCount_ == 0 || timerToken_ != watch) return false;
  change();
  return true;
}

void CNet_Poll::KillTimer() {
  if (timerId_ == 0) return;
  // Never waits: a step may stop its own timer.
  platform::KillPeriodicTimer(timerId_);
  PollTimerGate::Instance().Close(timerToken_);
  timerId_ = 0;
  timerToken_ = nullptr;
}

void CNet_Poll::TimerProcedure(void* token) {
  PollTimerGate& gate = PollTimerGate::Instance();
  CNet_Poll* poll = gate.Enter(token);
  if (poll == nullptr) return;  // the timer was stopped meanwhile
  try {
    poll->RunStep(token);
  } catch (const std::system_error&) {
    // No thread could be started: this period has no step.
  }
  gate.Leave(poll);
}

void CNet_Poll::RunStep(Watch watch) {
  // The timer's thread waits for its step; the step's thread is joined here.
  platform::Thread step([this, watch] {
    const diag::OperationScope operation("login-poll");
    deliver_(PollOnce(watch));
  });
  step.Join();
}

}  // namespace orvu
