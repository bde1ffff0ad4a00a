// Periodic calls on the multimedia-timer thread (timeSetEvent). A live
// timer's procedure and user value sit in a table under the timer's id;
// a firing copies them out under the table's lock, so killing a timer
// never waits for a call that is running (the call may kill its own timer).
#include "platform/win/win32.h"  // first: the headers below need it
#include <mmsystem.h>

#include <map>
#include <mutex>
#include <utility>

#include "platform/platform.h"

namespace orvu::platform {
namespace {

struct TimerTable {
  std::mutex lock;
  std::map<UINT, std::pair<TimerProc, void*>> live;
};

// Never destroyed: a timer may still fire while the process exits.
TimerTable& Table() {
  static TimerTable* table = new TimerTable;
  return *table;
}

void CALLBACK OnTimer(UINT id, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  std::pair<TimerProc, void*> call;
  {
    std::lock_guard guard(Table().lock);
    const auto found = Table().live.find(id);
    if (found == Table().live.end()) return;  // killed meanwhile
    call = found->second;
  }
  call.first(call.second);
}

}  // namespace

TimerId StartPeriodicTimer(std::uint32_t periodMs, TimerProc proc, void* user) {
  if (proc == nullptr || periodMs == 0) return 0;
  // The lock is held until the timer is in the table, so that its first
  // firing finds it.
  std::lock_guard guard(Table().lock);
  const MMRESULT id = timeSetEvent(periodMs, 1, OnTimer, 0, TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
  if (id == 0) return 0;
  Table().live[id] = {proc, user};
  return id;
}

void KillPeriodicTimer(TimerId id) {
  {
    std::lock_guard guard(Table().lock);
    if (Table().live.erase(id) == 0) return;
  }
  timeKillEvent(id);
}

// The multimedia timers run on the system's own timer thread.
void JoinKilledTimers() {}

}  // namespace orvu::platform
