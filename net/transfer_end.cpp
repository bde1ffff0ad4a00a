#include "net/transfer_end.h"
#include "net/transfer_loop.h"

#include <algorithm>
#include <new>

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
  // The multi handle only polls: a name look-up is kept by none (the
  // transfer's own easy handle would keep it otherwise, and that goes).
  if (const CURLcode set = curl_easy_setopt(easy, CURLOPT_DNS_CACHE_TIMEOUT, 0L); set != CURLE_OK) {
    return set;
  }
  MultiHandle multi(static_cast<CURLM*>(end.TakeIdle()));
  if (!multi) multi.reset(curl_multi_init());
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
  if (curl_multi_remove_handle(multi.get(), easy) == CURLM_OK) end.GiveBack(multi.release());
  return result;
}

TransferEnd::~TransferEnd() {
  for (void* multi : idle_) curl_multi_cleanup(static_cast<CURLM*>(multi));
}

void* TransferEnd::TakeIdle() {
  std::lock_guard guard(lock_);
  if (idle_.empty()) return nullptr;
  void* multi = idle_.back();
  idle_.pop_back();
  return multi;
}

void TransferEnd::GiveBack(void* multi) {
  std::lock_guard guard(lock_);
  try {
    idle_.push_back(multi);
  } catch (const std::bad_alloc&) {
    curl_multi_cleanup(static_cast<CURLM*>(multi));
  }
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
  // waiter looks at EndOf. A Wakeup going meanwhile waits for its call.
  for (const auto& wake : wakes) {
    {
      std::lock_guard guard(lock_);
      if (std::none_of(wakes_.begin(), wakes_.end(),
                       [&wake](const auto& living) { return living.first == wake.first; })) {
        continue;  // gone since the copy: its waiter no longer waits
      }
      waking_.push_back(wake.first);
    }
    wake.second();
    {
      std::lock_guard guard(lock_);
      std::erase(waking_, wake.first);
    }
    woken_.notify_all();
  }
}

TransferEnd::Wakeup::Wakeup(TransferEnd& end, std::function<void()> wake) : end_(end) {
  std::lock_guard guard(end_.lock_);
  id_ = end_.nextWake_++;
  end_.wakes_.emplace_back(id_, std::move(wake));
}

TransferEnd::Wakeup::~Wakeup() {
  std::unique_lock guard(end_.lock_);
  std::erase_if(end_.wakes_, [this](const auto& wake) { return wake.first == id_; });
  end_.woken_.wait(guard, [this] {
    return std::find(end_.waking_.begin(), end_.waking_.end(), id_) == end_.waking_.end();
  });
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
