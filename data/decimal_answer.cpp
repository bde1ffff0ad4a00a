/*
 * Turns a short numeric answer into a 32-bit integer.
 */
#include "data/decimal_answer.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace orvu {

std::int32_t ReadDecimalAnswer(const std::string& answer) {
  const long long value = std::strtoll(answer.c_str(), nullptr, 10);  // saturates on overflow
  // Clamping comes before the narrowing: "4294967296" gives 2147483647, not 0.
  return static_cast<std::int32_t>(std::clamp<long long>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace orvu
