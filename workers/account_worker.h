// CNet_Email: the account operations on the passport service.
#ifndef ORVU_WORKERS_ACCOUNT_WORKER_H
#define ORVU_WORKERS_ACCOUNT_WORKER_H

#include <functional>
#include <mutex>

#include "net/transport.h"
#include "workers/account_fields.h"
#include "workers/outcome.h"
#include "workers/worker.h"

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

  explicit CNet_Email(OutcomeSink deliver) : worker_(std::move(deliver)) {}

  // On the host's thread: stores texts into the fields (in call order) and
  // queues the operation with its own copy of them. Operations run one
  // after another on the worker's thread; the caller never waits for one.
  void Dispatch(AccountOperation operation, const FieldWriter& store);
  Worker& OwnWorker() { return worker_; }

 private:
  std::mutex fieldsLock_;  // the host's threads may store side by side
  AccountFields fields_;   // what the exports stored so far
  Worker worker_;          // last: ended first, before anything it uses goes
};

}  // namespace orvu

#endif
