#include "net/transfer_end.h"

#include <curl/curl.h>

#include <algorithm>
#include <new>

namespace orvu {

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
