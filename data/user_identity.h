// The user identifiers that services and their pages hand to the library.
#ifndef ORVU_DATA_USER_IDENTITY_H
#define ORVU_DATA_USER_IDENTITY_H

#include <cstddef>
#include <string_view>

#include "orvumember/netsdk.h"

namespace orvu {

// The longest user identifier the library takes from a service answer or
// a hand-off address (the host may set a longer one itself).
inline constexpr std::size_t kMaxUserIdBytes = NETSDK_MAX_SERVICE_USER_ID_BYTES;

// At most kMaxUserIdBytes bytes and no control byte (below 0x20, or 0x7F).
bool IsAcceptableUserId(std::string_view userId);

}  // namespace orvu

#endif
