/*
 * A post fills the hand-over slot when nothing runs and otherwise joins the waiting list, from
 * which Serve refills the slot after each operation. One lock guards this state but is released
 * while an operation runs. Stop discards what waits, Close adds the join, and Finish lets the list
 * run out before closing.
 */
#include "workers/operation_queue.h"

#include <mutex>
#include <system_error>

#include "diag/operation_scope.h"

namespace orvu {

OperationQueue::~OperationQueue() { Close(); }

bool OperationQueue::Post(diag::Literal name, Operation operation) {
  {
    std::lock_guard guard(lock_);
    if (closed_) return true;
    if (!thread_.Joinable()) {
      // The thread exists before anything counts as running.
      try {
        thread_ = platform::Thread([this] { Serve(); });
      } catch (const std::system_error&) {
        return false;
      }
    }
    if (running_) {
      waiting_.push_back({name, std::move(operation)});
      return true;
    }
    // Set at the hand-over, not at the wake-up, so a second post in between waits instead of
    // overwriting the slot.
    running_ = true;
    handedOver_ = {name, std::move(operation)};
  }
  wake_.notify_one();
  return true;
}

void OperationQueue::Serve() {
  std::unique_lock guard(lock_);
  for (;;) {
    wake_.wait(guard, [this] { return handedOver_.run != nullptr || closed_; });
    // A closed queue still runs what was handed over before the close.
    while (handedOver_.run) {
      Named next = std::move(handedOver_);
      // A moved-from std::function may still hold a target, which this loop would run again.
      handedOver_.run = nullptr;
      guard.unlock();
      {
        const diag::OperationScope scope(next.name);
        next.run();
      }
      next.run = nullptr;  // what it holds goes on this thread, outside the lock
      guard.lock();
      if (!waiting_.empty() && (!closed_ || finishing_)) {
        handedOver_ = std::move(waiting_.front());
        waiting_.pop_front();
      }
    }
    running_ = false;
    idle_.notify_all();
    if (closed_) return;
  }
}

void OperationQueue::Stop() {
  std::lock_guard guard(lock_);
  closed_ = true;
  finishing_ = false;
  if (diag::Enabled(diag::Level::Info)) {
    for (const Named& dropped : waiting_) {
      diag::LogLine(diag::Level::Info, "dropped").Name("op", dropped.name).Name("reason", "clean-up");
    }
  }
  waiting_.clear();
}

void OperationQueue::Close() {
  Stop();
  wake_.notify_one();
  platform::Thread thread;
  {
    std::lock_guard guard(lock_);
    thread = std::move(thread_);
  }
  // Joined without the lock, which Serve needs to end.
  thread.Join();
}

void OperationQueue::Finish() {
  {
    std::unique_lock guard(lock_);
    finishing_ = true;
    closed_ = true;
    // Close empties the waiting list, so it must come after the last operation.
    idle_.wait(guard, [this] { return !running_; });
  }
  Close();
}

}  // namespace orvu
