// CNet_Poll: work repeated at a fixed period while the host wants it. A
// periodic timer fires at the period and every firing runs one poll step
// on a fresh thread, waited for by the timer's callback, so at most one
// step of a timer runs at a time. What a step sends and how it reads the
// answer belong to the subclass; the step's outcomes go to the sink.
//
// Each Start begins a watch of its own. A step belongs to the watch whose
// timer fired it and acts only while that watch lasts: once it has been
// stopped, a step still on its way sends nothing and changes nothing, and
// it can never end or answer a watch started after it.
#ifndef ORVU_WORKERS_PERIODIC_POLL_H
#define ORVU_WORKERS_PERIODIC_POLL_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "workers/outcome.h"

namespace orvu {

class CNet_Poll {
 public:
  virtual ~CNet_Poll();
  CNet_Poll(const CNet_Poll&) = delete;
  CNet_Poll& operator=(const CNet_Poll&) = delete;

  // Starts polling with `text`; the first step runs one period (scaled for
  // tests) after the call. While polling, a further Start changes nothing.
  // When no timer can be made, polling stays stopped.
  virtual void Start(std::string text, std::uint32_t periodMs);
  // Ends polling; a step that runs finishes. May be called from a step.
  virtual void Stop();
  bool Polling();
  // The clean-up has begun: ends polling; a step that runs finishes
  // (whether it still reports is the delivery's rule). Never waits.
  void StopStartingOperations() { Stop(); }

 protected:
  explicit CNet_Poll(OutcomeSink deliver) : deliver_(std::move(deliver)) {}

  // Ends polling for good and returns once no timer callback, and so no
  // step, runs any more. The most derived destructor calls it first, so
  // that no step meets a half-destroyed object.
  void Shutdown();

  // The watch a step belongs to.
  using Watch = const void*;

  // One step of `watch` on the calling thread; what the host is to hear of it.
  virtual Outcomes PollOnce(Watch watch) = 0;

  // The text of `watch`; nullopt once the watch has been stopped.
  std::optional<std::string> WatchedText(Watch watch);
  // Runs `change` under the poll's lock if `watch` still lasts, so that no
  // Stop or Start comes between; false when it had ended. `change` may stop
  // the watch and must not wait for anything.
  bool IfWatching(Watch watch, const std::function<void()>& change);

 private:
  static void TimerProcedure(void* token);
  void RunStep(Watch watch);
  void KillTimer();  // with stateLock_ held

  platform::CriticalSection stateLock_;  // timer, token, poll text, start count
  platform::TimerId timerId_ = 0;
  void* timerToken_ = nullptr;
  std::string pollText_;
  std::int32_t startCount_ = 0;
  const OutcomeSink deliver_;
};

}  // namespace orvu

#endif
