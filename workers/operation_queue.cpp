#include "workers/operation_queue.h"

#include <mutex>

namespace orvu {

OperationQueue::~OperationQueue() { Close(); }

void OperationQueue::Post(Operation operation) {
  platform::Thread finished;
  {
    std::lock_guard guard(lock_);
    if (closed_) return;
    if (running_) {
      waiting_.push_back(std::move(operation));
      return;
    }
    running_ = true;
    // The previous runner has left its loop; it is joined below, outside
    // the lock, and has nothing left to do but return.
    finished = std::move(runner_);
    // An operation posted to an idle queue is handed to its thread at once:
    // it has started, as with a thread of its own, and is never dropped.
    runner_ = platform::Thread([this, first = std::move(operation)]() mutable {
      first();
      first = nullptr;
      Drain();
    });
  }
}

void OperationQueue::Drain() {
  for (;;) {
    Operation next;
    {
      std::lock_guard guard(lock_);
      if (waiting_.empty() || (closed_ && !finishing_)) {
        running_ = false;
        idle_.notify_all();
        return;
      }
      next = std::move(waiting_.front());
      waiting_.pop_front();
    }
    next();
  }
}

void OperationQueue::Stop() {
  std::lock_guard guard(lock_);
  closed_ = true;
  finishing_ = false;
  waiting_.clear();
}

void OperationQueue::Close() {
  Stop();
  platform::Thread runner;
  {
    std::lock_guard guard(lock_);
    runner = std::move(runner_);
  }
  runner.Join();
}

void OperationQueue::Finish() {
  {
    std::unique_lock guard(lock_);
    finishing_ = true;
    closed_ = true;
    idle_.wait(guard, [this] { return !running_; });
  }
  Close();
}

bool OperationQueue::Busy() {
  std::lock_guard guard(lock_);
  return running_ || !waiting_.empty();
}

}  // namespace orvu
