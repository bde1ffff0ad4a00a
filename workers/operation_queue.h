// Runs a worker's operations one after another on the worker's own thread,
// in the order they were posted. The thread is started by the first post,
// sleeps while nothing waits and ends when the queue is closed. Posting
// never blocks the caller on a running operation. An operation posted
// while none runs is handed to the thread at once: it has started and is
// never dropped. One posted while another runs waits behind it. Stopping
// drops what still waits, closing also waits for the running one,
// finishing runs all that waits first; either way no thread outlives the
// worker. The queue is the one place that decides which thread runs an
// operation.
#ifndef ORVU_WORKERS_OPERATION_QUEUE_H
#define ORVU_WORKERS_OPERATION_QUEUE_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "diag/log_line.h"
#include "platform/threads.h"

namespace orvu {

class OperationQueue {
 public:
  using Operation = std::function<void()>;
  // A posted operation and its name in the diagnostic log.
  struct Named {
    diag::Literal name;
    Operation run;
  };

  OperationQueue() = default;
  ~OperationQueue();
  OperationQueue(const OperationQueue&) = delete;
  OperationQueue& operator=(const OperationQueue&) = delete;

  // Queues an operation; ignored once the queue is stopped or closed.
  // False when the queue has no thread and none can be started: the
  // operation will never run, nothing counts as running, and a later post
  // tries again. `name` names it in the diagnostic log's lines about it and
  // its transfers.
  [[nodiscard]] bool Post(diag::Literal name, Operation operation);
  [[nodiscard]] bool Post(Operation operation) { return Post("-", std::move(operation)); }
  // Drops the operations that wait behind the running one and takes no
  // more; the running one goes on. Never waits.
  void Stop();
  // Stops, then waits for the running operation and ends the thread.
  void Close();
  // Takes no more, runs every operation still waiting, then closes.
  void Finish();

 private:
  void Serve();

  std::mutex lock_;
  std::condition_variable wake_;  // the thread waits on it for work or the close
  std::condition_variable idle_;  // signalled when the last operation has ended
  std::deque<Named> waiting_;
  Named handedOver_{"-", nullptr};  // the next to run, already the thread's
  bool running_ = false;  // an operation is handed over or runs
  bool closed_ = false;
  bool finishing_ = false;  // closed, but what waits still runs
  platform::Thread thread_;
};

}  // namespace orvu

#endif
