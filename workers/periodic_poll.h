// CNet_Poll: work repeated at a fixed period while the host wants it. A
// periodic timer fires at the period and every firing runs one poll step
// on a fresh thread, waited for by the timer's callback, so at most one
// step of a timer runs at a time. What a step sends and how it reads the
// answer belong to the subclass; the step's outcomes go to the sink.
#ifndef ORVU_WORKERS_PERIODIC_POLL_H
#define ORVU_WORKERS_PERIODIC_POLL_H

#include <cstdint>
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

  // One step on the calling thread; what the host is to hear of it.
  virtual Outcomes PollOnce() = 0;

  std::string PollText();

 private:
  static void TimerProcedure(void* token);
  void RunStep();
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
