// How a transport's transfers are ended before their time: each runs on a
// multi handle of its own, polled in a loop that a call from another
// thread wakes at once, whatever the transfer waits for (a name look-up,
// a connection, a server that has stopped sending).
#ifndef ORVU_NET_TRANSFER_END_H
#define ORVU_NET_TRANSFER_END_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace orvu {

// What a transfer is to the service: a read only asks, a write changes
// something there (an account, a password, a session, a stored feedback).
enum class TransferKind { Read, Write };

class TransferEnd {
 public:
  using Clock = std::chrono::steady_clock;

  TransferEnd() = default;
  ~TransferEnd();  // only once no transfer of it runs
  TransferEnd(const TransferEnd&) = delete;
  TransferEnd& operator=(const TransferEnd&) = delete;

  // From now on reads end at once, those that run and those still to come;
  // writes go on until `writesUntil`, then end the same way. Never waits.
  void EndAll(Clock::time_point writesUntil);
  // Waits for `duration`, or less once EndAll has been called; false then.
  bool PauseUnlessEnded(std::chrono::milliseconds duration);
  // EndAll has been called: reads end at once.
  bool Ending();
  // The time from which transfers of `kind` end; nullopt before EndAll.
  std::optional<Clock::time_point> EndOf(TransferKind kind);

  // While it lives, EndAll calls `wake` (on EndAll's thread, after it has
  // marked the end, outside its lock): for a transfer that waits for
  // something other than its sockets. Its destruction waits for a call of
  // `wake` already under way, so what `wake` touches need only outlive
  // the Wakeup. Never destroyed inside its own `wake`.
  class Wakeup {
   public:
    Wakeup(TransferEnd& end, std::function<void()> wake);
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

   private:
    TransferEnd& end_;
    std::size_t id_;
  };

 private:
  // The loop that performs each transfer (net/transfer_loop.h), the one
  // place that sees libcurl's handles.
  friend struct TransferLoop;

  // `multi` is the libcurl multi handle of a transfer under way.
  void Register(void* multi);
  void Unregister(void* multi);
  // A multi handle no transfer uses (null when none is), and one given back
  // for the next transfer: its wake-up socket pair is made once, not per
  // transfer.
  void* TakeIdle();
  void GiveBack(void* multi);

  std::mutex lock_;
  std::condition_variable ended_;
  bool ending_ = false;
  Clock::time_point writesUntil_;
  std::vector<void*> running_;  // multi handles, woken by EndAll; each is unregistered before it goes
  std::vector<void*> idle_;     // multi handles between transfers, owned here
  std::vector<std::pair<std::size_t, std::function<void()>>> wakes_;  // of the living Wakeups
  std::vector<std::size_t> waking_;  // the Wakeups whose `wake` EndAll is calling now
  std::condition_variable woken_;    // a call of a `wake` has returned
  std::size_t nextWake_ = 0;
};

}  // namespace orvu

#endif
