// The one worker behind every operation group: it owns the group's sink,
// its transport, its queue and its clean-up rule, and runs the group's
// operations one after another on a thread of its own.
#ifndef ORVU_WORKERS_WORKER_H
#define ORVU_WORKERS_WORKER_H

#include <utility>

#include "diag/operation_scope.h"
#include "net/hosts_thread.h"
#include "net/transport.h"
#include "workers/group_ends.h"
#include "workers/operation.h"
#include "workers/operation_queue.h"
#include "workers/outcome.h"

namespace orvu {

class Worker final : public GroupEnd {
 public:
  // Joins the list of `setUp`, if it has one.
  explicit Worker(const GroupSetUp& setUp);
  // Ends the worker; see Close.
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
  // only such work. It never waits for a proxy's automatic configuration.
  template <typename Work>
  auto RunOnCallersThread(diag::Literal name, Work&& work) {
    const diag::OperationScope scope(name);
    const OnTheHostsThread hostsThread;
    return std::forward<Work>(work)(transport_);
  }

  // The waiting operations are dropped and no more start; the running
  // one's reads end now (the caller's-thread work too), its writes at
  // `writesUntil`, and its pauses are cut short. Never waits.
  void BeginCleanUp(TransferEnd::Clock::time_point writesUntil) override;
  // Drops what waits, waits for the running one and ends the thread.
  void Close() override;

 private:
  const OutcomeSink deliver_;
  Transport transport_;
  OperationQueue queue_;  // last: closed first, before anything it uses goes
};

}  // namespace orvu

#endif
