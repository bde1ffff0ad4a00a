// CNet_Poll: work repeated at a fixed period while the host wants it. A
// periodic timer fires at the period and every firing runs one poll step
// on a fresh thread, waited for by the timer's callback, so at most one
// step of a timer runs at a time. What a step sends and how it reads the
// answer belong to the subclass.
#ifndef ORVU_WORKERS_NET_POLL_H
#define ORVU_WORKERS_NET_POLL_H

#include <atomic>
#include <cstdint>
#include <string>

#include "net/curl_wrapper.h"
#include "platform/platform.h"
#include "sdk/notify.h"

namespace orvu {

class CNet_Poll : public CCurlWrapper {
 public:
  ~CNet_Poll() override;

  void SetNotifiers(Notifier loggedOut, Notifier failed);

  // Starts polling with `text`; the first step runs one period (scaled for
  // tests) after the call. While polling, a further Start changes nothing.
  // When no timer can be made, polling stays stopped.
  virtual void Start(std::string text, std::uint32_t periodMs);
  // Ends polling; a step that runs finishes. May be called from a step.
  virtual void Stop();
  bool Polling();
  // The clean-up has begun: ends polling; a step that runs finishes but
  // sends nothing. Never waits.
  void StopStartingOperations();

 protected:
  CNet_Poll();

  // Ends polling for good and returns once no timer callback, and so no
  // step, runs any more. The most derived destructor calls it first, so
  // that no step meets a half-destroyed object.
  void Shutdown();

  // Writes the query of one poll from the poll text and the modulus text.
  virtual void BuildRequest(std::string& output, std::string text,
                            const std::string& modulus) = 0;
  // One step on the calling thread: 0 when a request was made, -1 when not.
  virtual int PollOnce() = 0;
  // Handles a successful answer; returns 0.
  virtual int OnPollAnswer(std::string answer) = 0;

  std::string PollText();
  const std::string& ModulusText() const { return modulusText_; }
  Notifier LoggedOutNotifier() const { return loggedOut_.load(); }
  Notifier ErrorNotifier() const { return failed_.load(); }

 private:
  static void TimerProcedure(void* token);
  void RunStep();
  void KillTimer();  // with stateLock_ held

  platform::CriticalSection stateLock_;  // timer, token, poll text, start count
  platform::TimerId timerId_ = 0;
  void* timerToken_ = nullptr;
  std::string pollText_;
  const std::string modulusText_;
  std::int32_t startCount_ = 0;
  std::atomic<Notifier> loggedOut_{nullptr};  // 34571
  std::atomic<Notifier> failed_{nullptr};     // 34568
};

}  // namespace orvu

#endif
