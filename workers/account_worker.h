// CNet_Email: the account operations on the passport service.
#ifndef ORVU_WORKERS_ACCOUNT_WORKER_H
#define ORVU_WORKERS_ACCOUNT_WORKER_H

#include <functional>
#include <mutex>

#include "net/transport.h"
#include "workers/account_fields.h"
#include "workers/operation_queue.h"
#include "workers/outcome.h"

namespace orvu {

// One account operation with its own copy of the fields, taken when the
// export stored them.
struct AccountRequest {
  AccountOperation operation;
  AccountFields fields;

  Outcomes Run(Transport& transport) const;
};

class CNet_Email {
 public:
  using FieldWriter = std::function<void(AccountFields&)>;

  explicit CNet_Email(OutcomeSink deliver) : deliver_(std::move(deliver)) {}
  // Drops the operations still waiting, without messages, and waits for
  // the running one.
  ~CNet_Email() { queue_.Close(); }
  CNet_Email(const CNet_Email&) = delete;
  CNet_Email& operator=(const CNet_Email&) = delete;

  // On the host's thread: stores texts into the fields (in call order) and
  // queues the operation with its own copy of them. Operations run one
  // after another on the worker's thread; the caller never waits for one.
  void Dispatch(AccountOperation operation, const FieldWriter& store);
  // The clean-up has begun: drops the operations still waiting and starts
  // no more; the running one goes on and reports.
  void StopStartingOperations() { queue_.Stop(); }

 private:
  const OutcomeSink deliver_;
  Transport transport_;
  std::mutex fieldsLock_;  // the host's threads may store side by side
  AccountFields fields_;   // what the exports stored so far
  OperationQueue queue_;   // last: closed first, before anything it uses goes
};

}  // namespace orvu

#endif
