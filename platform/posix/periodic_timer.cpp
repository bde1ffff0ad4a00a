// The multimedia-timer stand-in: each timer has a thread that calls its
// procedure once per period. Killing a timer only marks it; the thread sees
// the mark after the running call (if any) returns and ends by itself, so a
// call may kill its own timer without waiting for itself.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/platform.h"

namespace orvu::platform {
namespace {

struct TimerState {
  std::mutex lock;
  std::condition_variable wake;
  bool killed = false;
};

struct TimerTable {
  std::mutex lock;
  TimerId next = 1;
  std::map<TimerId, std::shared_ptr<TimerState>> live;
};

// Never destroyed: a killed timer's thread may still be on its way out
// when the process runs its exit handlers.
TimerTable& Table() {
  static TimerTable* table = new TimerTable;
  return *table;
}

void RunTimer(TimerId id, std::shared_ptr<TimerState> state, std::chrono::milliseconds period,
              TimerProc proc, void* user) {
  auto due = std::chrono::steady_clock::now() + period;
  for (;;) {
    {
      std::unique_lock guard(state->lock);
      if (state->wake.wait_until(guard, due, [&] { return state->killed; })) break;
    }
    proc(user);
    // Periodic: the next call is one period after the previous due time,
    // or now when a call overran its period.
    due = std::max(due + period, std::chrono::steady_clock::now());
  }
  std::lock_guard guard(Table().lock);
  Table().live.erase(id);
}

}  // namespace

TimerId StartPeriodicTimer(std::uint32_t periodMs, TimerProc proc, void* user) {
  if (proc == nullptr || periodMs == 0) return 0;
  auto state = std::make_shared<TimerState>();
  TimerId id;
  {
    std::lock_guard guard(Table().lock);
    id = Table().next++;
    if (Table().next == 0) Table().next = 1;
    Table().live.emplace(id, state);
  }
  const auto period = std::chrono::milliseconds(periodMs);
  try {
    std::thread(RunTimer, id, state, period, proc, user).detach();
  } catch (const std::system_error&) {
    std::lock_guard guard(Table().lock);
    Table().live.erase(id);
    return 0;
  }
  return id;
}

void KillPeriodicTimer(TimerId id) {
  std::shared_ptr<TimerState> state;
  {
    std::lock_guard guard(Table().lock);
    auto found = Table().live.find(id);
    if (found == Table().live.end()) return;
    state = found->second;
  }
  std::lock_guard guard(state->lock);
  state->killed = true;
  state->wake.notify_all();
}

}  // namespace orvu::platform
