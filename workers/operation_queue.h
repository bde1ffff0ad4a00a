// Runs a worker's operations one after another on a thread of the worker,
// in the order they were posted. Posting never blocks the caller on a
// running operation. An operation posted while none runs starts at once;
// one posted while another runs waits behind it. Stopping drops what still
// waits, closing also waits for the running one, finishing runs all that
// waits first; either way no thread outlives the worker. The queue is the
// one place that decides which thread runs an operation.
#ifndef ORVU_WORKERS_OPERATION_QUEUE_H
#define ORVU_WORKERS_OPERATION_QUEUE_H

#include <condition_variable>
#include <deque>
#include <functional>

#include "platform/platform.h"

namespace orvu {

class OperationQueue {
 public:
  using Operation = std::function<void()>;

  OperationQueue() = default;
  ~OperationQueue();
  OperationQueue(const OperationQueue&) = delete;
  OperationQueue& operator=(const OperationQueue&) = delete;

  // Queues an operation; ignored once the queue is stopped or closed.
  void Post(Operation operation);
  // Drops the operations that wait behind the running one and takes no
  // more; the running one goes on. Never waits.
  void Stop();
  // Stops, then waits for the running operation.
  void Close();
  // Takes no more, runs every operation still waiting, then closes.
  void Finish();
  // True while an operation runs or waits.
  bool Busy();

 private:
  void Drain();

  platform::CriticalSection lock_;
  std::deque<Operation> waiting_;
  std::condition_variable_any idle_;  // signalled when the runner leaves its loop
  bool running_ = false;
  bool closed_ = false;
  bool finishing_ = false;  // closed, but what waits still runs
  platform::Thread runner_;
};

}  // namespace orvu

#endif
