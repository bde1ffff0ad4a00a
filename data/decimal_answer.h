// Reads a short answer of the services as a decimal number.
#ifndef ORVU_DATA_DECIMAL_ANSWER_H
#define ORVU_DATA_DECIMAL_ANSWER_H

#include <cstdint>
#include <string>

namespace orvu {

// Leading white space and a sign are allowed, digits count up to the first
// other character; no digits read as 0. Clamped to the signed 32-bit range.
std::int32_t ReadDecimalAnswer(const std::string& answer);

}  // namespace orvu

#endif
