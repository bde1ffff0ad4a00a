// The one worker behind every operation group: it owns the group's sink,
// its transport, its queue and its clean-up rule, and runs the group's
// operations one after another on a thread of its own.
#ifndef ORVU_WORKERS_WORKER_H
#define ORVU_WORKERS_WORKER_H

#include <utility>

#include "diag/operation_scope.h"
#include "net/transport.h"
#include "workers/operation.h"
#include "workers/operation_queue.h"
#include "workers/outcome.h"

namespace orvu {

// What becomes of a worker's operations once NetSDK_CleanUp has begun.
enum class CleanUpRule {
  Report,          // the waiting ones are dropped; the running one reports
  Silent,          // the waiting ones are dropped; the running one's outcomes go unheard
  DeliverWaiting,  // every waiting one still runs and reports before the worker ends
};

class Worker {
 public:
  Worker(OutcomeSink deliver, CleanUpRule rule) : deliver_(std::move(deliver)), rule_(rule) {}
  // Ends the worker as its rule says; see Close.
  ~Worker() { Close(); }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Queues the operation behind any that runs or waits and returns at once.
  // When no thread can be started the host hears `unstarted` before this
  // returns; the next post tries again.
  void Post(Operation operation);

  // Work that an export's contract makes synchronous: it runs here, on the
  // caller's thread, with this worker's transport, beside the queue and
  // never behind a transfer of it. NetSDK_GetUrl's picture download is the
  // only such work.
  template <typename Work>
  auto RunOnCallersThread(diag::Literal name, Work&& work) {
    const diag::OperationScope scope(name);
    return std::forward<Work>(work)(transport_);
  }

  // NetSDK_CleanUp has begun: the waiting operations are dropped and no
  // more start, unless the rule delivers what waits. Never waits.
  void BeginCleanUp();
  // Ends the worker: after BeginCleanUp's drop (or, for DeliverWaiting,
  // after every waiting operation has run), waits for the running one and
  // ends the thread. The one place where a worker's operations end: a way
  // to cut a running transfer short belongs here.
  void Close();

  CleanUpRule Rule() const { return rule_; }

 private:
  const OutcomeSink deliver_;
  const CleanUpRule rule_;
  Transport transport_;
  OperationQueue queue_;  // last: closed first, before anything it uses goes
};

}  // namespace orvu

#endif
