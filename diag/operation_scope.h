// The operation a thread is running, named for the log lines written on its
// behalf (its transfers, its messages) without passing the name down.
#ifndef ORVU_DIAG_OPERATION_SCOPE_H
#define ORVU_DIAG_OPERATION_SCOPE_H

#include "diag/literal.h"

namespace orvu::diag {

// Names the calling thread's operation until it goes out of scope (while
// the log is on; otherwise it costs a branch).
class OperationScope {
 public:
  explicit OperationScope(Literal name);
  ~OperationScope();
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;

 private:
  bool named_;
  const char* previous_ = nullptr;
};

// The name of the calling thread's operation; "-" outside any.
Literal CurrentOperation();

}  // namespace orvu::diag

#endif
