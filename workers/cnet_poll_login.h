// CNet_PollLogin: watches whether the login is still valid. Once a period
// it asks the passport service; an answer of 0 ends the watch, forgets the
// signed-in user and tells the host.
//
// The watch runs on one thread of its own, started by the first watch and
// ended by Close, which waits for the period on a condition. Every Start
// begins a new generation and every Stop ends it; a step belongs to the
// generation it was started for and acts only while that generation is
// watched, so a late answer can never end or answer a watch started after
// it, and a stopped watch sends nothing more.
#ifndef ORVU_WORKERS_CNET_POLL_LOGIN_H
#define ORVU_WORKERS_CNET_POLL_LOGIN_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "net/transport.h"
#include "platform/threads.h"
#include "workers/outcome.h"
#include "workers/group_ends.h"

namespace orvu {

class CNet_PollLogin final : public GroupEnd {
 public:
  static constexpr std::uint32_t kPeriodMs = 60000;

  // Joins the list of `setUp`, if it has one.
  explicit CNet_PollLogin(const GroupSetUp& setUp);
  // Ends the watch and waits for a step that runs.
  ~CNet_PollLogin() { Close(); }
  CNet_PollLogin(const CNet_PollLogin&) = delete;
  CNet_PollLogin& operator=(const CNet_PollLogin&) = delete;

  // Starts watching `userId`; the first step runs one period (scaled for
  // tests) after the call. While watching, a further Start changes nothing.
  // When the watch's thread cannot be started, or the period is 0 (which
  // no periodic timer takes), the watch stays stopped.
  void Start(std::string userId, std::uint32_t periodMs);
  // Ends the watch; a step that runs finishes without acting. Never waits.
  void Stop();
  bool Polling();
  // Ends the watch and a status request under way (a read, so at once).
  // Never waits.
  void BeginCleanUp(TransferEnd::Clock::time_point writesUntil) override;
  // Ends the watch for good, waits for a step that runs and ends the thread.
  void Close() override;

 private:
  using Generation = std::uint64_t;

  void Watch();  // the watch's thread
  Outcomes Step(Generation generation, const std::string& userId);
  bool Watching(Generation generation);
  // True, and the watch ended, when `generation` was still watched.
  bool EndIfWatching(Generation generation);
  bool WatchingLocked(const std::unique_lock<std::mutex>& held, Generation generation) const;

  const OutcomeSink deliver_;
  Transport transport_;
  std::mutex lock_;  // everything below but the thread's own transfers
  std::condition_variable wake_;  // a start, a stop or the close
  Generation generation_ = 0;     // the latest watch's
  bool watching_ = false;         // generation_ is being watched
  bool closed_ = false;
  std::string userId_;
  std::chrono::milliseconds period_{kPeriodMs};
  std::chrono::steady_clock::time_point startedAt_;  // of the latest watch
  platform::Thread thread_;  // last: joined before anything it uses goes
};

}  // namespace orvu

#endif
