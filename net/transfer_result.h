// What a transfer came to, and the one mapping of it to the failure codes
// the host receives in WM_NETSDK_FAILED.
#ifndef ORVU_NET_TRANSFER_RESULT_H
#define ORVU_NET_TRANSFER_RESULT_H

#include <cstdint>

#include "orvumember/netsdk.h"

namespace orvu {

enum class TransferResult {
  Ok,
  HostNotResolved,
  TimedOut,
  Failed,  // anything else, a transfer cut short for its status included
};

// The code of a failed transfer in WM_NETSDK_FAILED.
constexpr std::intptr_t PublicFailureCode(TransferResult result) {
  switch (result) {
    case TransferResult::HostNotResolved: return NETSDK_FAIL_RESOLVE;
    case TransferResult::TimedOut: return NETSDK_FAIL_TIMEOUT;
    case TransferResult::Ok:
    case TransferResult::Failed: break;
  }
  return NETSDK_FAIL_TRANSPORT;
}

}  // namespace orvu

#endif
