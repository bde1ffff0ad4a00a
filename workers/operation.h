// One operation of a worker, as a value: its name in the diagnostic log,
// the messages it opens with, the work it runs on the worker's thread and
// what the host hears when no thread can be had for it. Every operation
// group is written as such values; the worker decides where and when they
// run, and every outcome leaves through the worker's one sink.
#ifndef ORVU_WORKERS_OPERATION_H
#define ORVU_WORKERS_OPERATION_H

#include <functional>

#include "diag/log_line.h"
#include "net/transport.h"
#include "workers/outcome.h"

namespace orvu {

struct Operation {
  using Run = std::function<Outcomes(Transport&)>;
  using Unstarted = std::function<Outcomes()>;

  diag::Literal name;
  // Performs the transfers and returns the messages, in order. Whatever
  // costs more than a copy (a machine identifier, an encrypted form) is
  // built in here, on the worker's thread, so that the export returns at
  // once.
  Run run;
  // What the host hears, on the caller's thread, when the operation cannot
  // start because the system has no thread left for the worker.
  Unstarted unstarted;
  // Delivered on the worker's thread just before `run` starts.
  Outcomes opening = {};
};

// An operation for which no thread could be started ends as if its
// transfer had failed without an answer.
inline Outcomes FailedWithoutAnswer() {
  return {Outcome::Failed(PublicFailureCode(TransferResult::Failed))};
}

}  // namespace orvu

#endif
