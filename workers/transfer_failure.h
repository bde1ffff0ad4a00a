// How a failed transfer reaches the host: a status other than 200 first,
// as WM_NETSDK_FAILED with the status, then the failure's own code.
#ifndef ORVU_WORKERS_TRANSFER_FAILURE_H
#define ORVU_WORKERS_TRANSFER_FAILURE_H

#include "net/transport.h"
#include "workers/outcome.h"

namespace orvu {

inline void AppendRejectedStatus(const Answer& answer, Outcomes& outcomes) {
  if (answer.Rejected()) outcomes.push_back(Outcome::Failed(answer.status));
}

inline void AppendTransferFailure(const Answer& answer, Outcomes& outcomes) {
  AppendRejectedStatus(answer, outcomes);
  outcomes.push_back(Outcome::Failed(PublicFailureCode(answer.result)));
}

}  // namespace orvu

#endif
