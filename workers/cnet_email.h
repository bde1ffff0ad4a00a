// CNet_Email: the account operations on the passport service, each a row
// of workers/account_operations.cpp.
#ifndef ORVU_WORKERS_CNET_EMAIL_H
#define ORVU_WORKERS_CNET_EMAIL_H

#include <functional>
#include <mutex>

#include "workers/account_fields.h"
#include "workers/worker.h"

namespace orvu {

class CNet_Email {
 public:
  using FieldWriter = std::function<void(AccountFields&)>;

  explicit CNet_Email(const GroupSetUp& setUp) : worker_(setUp) {}

  // On the host's thread: stores texts into the fields (in call order) and
  // queues the operation with its own copy of them. Operations run one
  // after another on the worker's thread; the caller never waits for one.
  void Dispatch(AccountOperation operation, const FieldWriter& store);

 private:
  std::mutex fieldsLock_;  // the host's threads may store side by side
  AccountFields fields_;   // what the exports stored so far
  Worker worker_;          // last: ended first, before anything it uses goes
};

}  // namespace orvu

#endif
