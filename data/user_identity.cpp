/*
 * Checks a user identifier's length and bytes; an empty one passes.
 */
#include "data/user_identity.h"

#include <algorithm>

namespace orvu {

bool IsAcceptableUserId(std::string_view userId) {
  return userId.size() <= kMaxUserIdBytes &&
         std::none_of(userId.begin(), userId.end(), [](char c) {
           // Where char is signed, bytes from 0x80 would otherwise compare below 0x20.
           const auto byte = static_cast<unsigned char>(c);
           return byte < 0x20 || byte == 0x7F;
         });
}

}  // namespace orvu
