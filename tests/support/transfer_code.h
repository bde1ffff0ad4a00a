// A transfer's result as the host would see its code, 0 for success.
#ifndef ORVU_TESTS_SUPPORT_TRANSFER_CODE_H
#define ORVU_TESTS_SUPPORT_TRANSFER_CODE_H

#include <cstdint>

#include "net/transfer_result.h"

namespace orvu::testing {

inline std::int16_t TransferCode(TransferResult result) {
  return result == TransferResult::Ok ? 0 : static_cast<std::int16_t>(PublicFailureCode(result));
}

}  // namespace orvu::testing

#endif
