// Runs a worker's operations one after another on a thread of the worker,
// in the order they were posted. Posting never blocks the caller on a
// running operation. An operation posted while none runs starts at once;
// one posted while another runs waits behind it. Stopping drops what still
// waits, closing also waits for the running one, so no thread outlives the
// worker.
#ifndef ORVU_WORKERS_OPERATION_QUEUE_H
#define ORVU_WORKERS_OPERATION_QUEUE_H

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
  // True while an operation runs or waits.
  bool Busy();

 private:
  void Drain();

  platform::CriticalSection lock_;
  std::deque<Operation> waiting_;
  bool running_ = false;
  bool closed_ = false;
  platform::Thread runner_;
};

}  // namespace orvu

#endif
