// The multimedia-timer stand-in: each timer has a thread that calls its
// procedure once per period. Killing a timer only marks it; the thread sees
// the mark after the running call (if any) returns and ends by itself, so a
// call may kill its own timer without waiting for itself. The threads of
// killed timers are joined by JoinKilledTimers (and reaped by the next
// start), so none of them outlives its owner.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace orvu::platform {
namespace {

struct TimerState {
  std::mutex lock;
  std::condition_variable wake;
  bool killed = false;
  bool finished = false;  // the thread has left its loop
};

struct TimerEntry {
  std::shared_ptr<TimerState> state;
  std::thread thread;
};

struct TimerTable {
  std::mutex lock;
  TimerId next = 1;
  std::map<TimerId, TimerEntry> timers;  // live and killed, until joined
};

// Never destroyed: a killed timer's thread may still be on its way out
// when the process runs its exit handlers.
TimerTable& Table() {
  static TimerTable* table = new TimerTable;
  return *table;
}

void RunTimer(std::shared_ptr<TimerState> state, std::chrono::milliseconds period, TimerProc proc,
              void* user) {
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
  std::lock_guard guard(state->lock);
  state->finished = true;
}

// Takes the threads of killed timers out of the table: all of them, or
// only those that have already finished.
std::vector<std::thread> TakeKilled(bool finishedOnly) {
  std::vector<std::thread> taken;
  std::lock_guard guard(Table().lock);
  for (auto it = Table().timers.begin(); it != Table().timers.end();) {
    bool take;
    {
      std::lock_guard stateGuard(it->second.state->lock);
      take = it->second.state->killed && (!finishedOnly || it->second.state->finished) &&
             it->second.thread.get_id() != std::this_thread::get_id();
    }
    if (take) {
      taken.push_back(std::move(it->second.thread));
      it = Table().timers.erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}

}  // namespace

TimerId StartPeriodicTimer(std::uint32_t periodMs, TimerProc proc, void* user) {
  if (proc == nullptr || periodMs == 0 || ThreadStartsFailForTesting()) return 0;
  for (std::thread& ended : TakeKilled(/*finishedOnly=*/true)) ended.join();

  auto state = std::make_shared<TimerState>();
  std::lock_guard guard(Table().lock);
  TimerId id = Table().next++;
  if (Table().next == 0) Table().next = 1;
  try {
    std::thread thread(RunTimer, state, std::chrono::milliseconds(periodMs), proc, user);
    Table().timers.emplace(id, TimerEntry{std::move(state), std::move(thread)});
  } catch (const std::system_error&) {
    return 0;
  }
  return id;
}

void KillPeriodicTimer(TimerId id) {
  std::shared_ptr<TimerState> state;
  {
    std::lock_guard guard(Table().lock);
    auto found = Table().timers.find(id);
    if (found == Table().timers.end()) return;
    state = found->second.state;
  }
  std::lock_guard guard(state->lock);
  state->killed = true;
  state->wake.notify_all();
}

void JoinKilledTimers() {
  for (std::thread& killed : TakeKilled(/*finishedOnly=*/false)) killed.join();
}

}  // namespace orvu::platform
