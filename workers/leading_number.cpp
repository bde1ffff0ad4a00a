/*
 * The text is parsed as a long long, wider than the result, so a value past 32 bits is still seen
 * and clamped: "3000000000" gives 2147483647.
 */
#include "workers/leading_number.h"

#include <cstdlib>
#include <limits>

namespace orvu {

std::int32_t LeadingNumber(const std::string& text) {
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

}  // namespace orvu
