// The way from a periodic timer's callback to its poll object. The platform
// never waits for a callback when a timer is killed, so a callback may
// still fire after its timer was stopped or its object destroyed: through
// the gate it then finds nothing instead of a freed object, and an object
// being destroyed can wait for the callbacks that did get through.
#ifndef ORVU_WORKERS_POLL_TIMER_GATE_H
#define ORVU_WORKERS_POLL_TIMER_GATE_H

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

namespace orvu {

class CNet_Poll;

class PollTimerGate {
 public:
  static PollTimerGate& Instance();

  // A new token for one timer of `poll`, to be the timer's user value.
  void* Open(CNet_Poll* poll);
  // Callbacks that arrive with the token from now on find nothing.
  void Close(void* token);

  // The object of an open token, counted as running until Leave; null when
  // the token is closed.
  CNet_Poll* Enter(void* token);
  void Leave(CNet_Poll* poll);
  // Returns once no callback of `poll` is between Enter and Leave.
  void WaitIdle(CNet_Poll* poll);

 private:
  PollTimerGate() = default;

  std::mutex lock_;
  std::condition_variable left_;
  std::uintptr_t nextToken_ = 1;
  std::map<std::uintptr_t, CNet_Poll*> open_;
  std::map<CNet_Poll*, int> running_;
};

}  // namespace orvu

#endif
