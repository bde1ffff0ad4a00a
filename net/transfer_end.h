// How a transport's transfers are ended before their time: each runs on a
// multi handle of its own, polled in a loop that a call from another
// thread wakes at once, whatever the transfer waits for (a name look-up,
// a connection, a server that has stopped sending).
#ifndef ORVU_NET_TRANSFER_END_H
#define ORVU_NET_TRANSFER_END_H

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

namespace orvu {

// What a transfer is to the service: a read only asks, a write changes
// something there (an account, a password, a session, a stored feedback).
enum class TransferKind { Read, Write };

class TransferEnd {
 public:
  using Clock = std::chrono::steady_clock;

  TransferEnd() = default;
  TransferEnd(const TransferEnd&) = delete;
  TransferEnd& operator=(const TransferEnd&) = delete;

  // Performs the transfer set up on `easy`, like curl_easy_perform, unless
  // it is ended first: then CURLE_ABORTED_BY_CALLBACK.
  CURLcode Perform(CURL* easy, TransferKind kind);

  // From now on reads end at once, those that run and those still to come;
  // writes go on until `writesUntil`, then end the same way. Never waits.
  void EndAll(Clock::time_point writesUntil);
  // Waits for `duration`, or less once EndAll has been called; false then.
  bool PauseUnlessEnded(std::chrono::milliseconds duration);

 private:
  // The time from which transfers of `kind` end; nullopt before EndAll.
  std::optional<Clock::time_point> EndOf(TransferKind kind);
  void Register(CURLM* multi);
  void Unregister(CURLM* multi);

  std::mutex lock_;
  std::condition_variable ended_;
  bool ending_ = false;
  Clock::time_point writesUntil_;
  std::vector<CURLM*> running_;  // woken by EndAll; each is unregistered before it goes
};

}  // namespace orvu

#endif
