#include "net/transfer_end.h"
#include "net/transfer_loop.h"

#include <algorithm>

#include "net/easy_handle.h"

namespace orvu {
namespace {

// The longest a transfer's loop sleeps between two looks at its sockets;
// an end wakes it sooner.
constexpr std::chrono::milliseconds kLongestPoll{1000};

}  // namespace

CURLcode TransferLoop::Perform(TransferEnd& end, CURL* easy, TransferKind kind) {
  // A name look-up still under way when the transfer ends is not waited
  // for: its thread finishes on its own.
  if (const CURLcode set = curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L); set != CURLE_OK) {
    return set;
  }
  MultiHandle multi(curl_multi_init());
  if (!multi) return CURLE_OUT_OF_MEMORY;
  if (curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_FAILED_INIT;
  end.Register(multi.get());
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  for (;;) {
    const std::optional<TransferEnd::Clock::time_point> endsAt = end.EndOf(kind);
    const TransferEnd::Clock::time_point now = TransferEnd::Clock::now();
    if (endsAt && now >= *endsAt) break;
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      const CURLMsg* done = curl_multi_info_read(multi.get(), &left);
      result = done && done->msg == CURLMSG_DONE ? done->data.result : CURLE_FAILED_INIT;
      break;
    }
    std::chrono::milliseconds wait = kLongestPoll;
    if (endsAt) {
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*endsAt - now));
    }
    // libcurl's own timers (its time-outs) shorten the wait as they need.
    curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
  }
  end.Unregister(multi.get());
  curl_multi_remove_handle(multi.get(), easy);
  return result;
}

void TransferEnd::EndAll(Clock::time_point writesUntil) {
  std::vector<std::pair<std::size_t, std::function<void()>>> wakes;
  {
    std::lock_guard guard(lock_);
    wakes = wakes_;
    writesUntil_ = ending_ ? std::min(writesUntil_, writesUntil) : writesUntil;
    ending_ = true;
    // Under the lock: a transfer unregisters before its handle goes.
    for (void* multi : running_) curl_multi_wakeup(static_cast<CURLM*>(multi));
  }
  ended_.notify_all();
  // Outside the lock: a wake takes its waiter's lock, under which the
  // waiter looks at EndOf.
  for (const auto& wake : wakes) wake.second();
}

TransferEnd::Wakeup::Wakeup(TransferEnd& end, std::function<void()> wake) : end_(end) {
  std::lock_guard guard(end_.lock_);
  id_ = end_.nextWake_++;
  end_.wakes_.emplace_back(id_, std::move(wake));
}

TransferEnd::Wakeup::~Wakeup() {
  std::lock_guard guard(end_.lock_);
  std::erase_if(end_.wakes_, [this](const auto& wake) { return wake.first == id_; });
}

bool TransferEnd::Ending() {
  std::lock_guard guard(lock_);
  return ending_;
}

bool TransferEnd::PauseUnlessEnded(std::chrono::milliseconds duration) {
  std::unique_lock guard(lock_);
  return !ended_.wait_for(guard, duration, [this] { return ending_; });
}

std::optional<TransferEnd::Clock::time_point> TransferEnd::EndOf(TransferKind kind) {
  std::lock_guard guard(lock_);
  if (!ending_) return std::nullopt;
  return kind == TransferKind::Write ? writesUntil_ : Clock::time_point::min();
}

void TransferEnd::Register(void* multi) {
  std::lock_guard guard(lock_);
  running_.push_back(multi);
}

void TransferEnd::Unregister(void* multi) {
  std::lock_guard guard(lock_);
  running_.erase(std::remove(running_.begin(), running_.end(), multi), running_.end());
}

}  // namespace orvu
