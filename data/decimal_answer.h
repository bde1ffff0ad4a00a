// Reads a short answer of the services as a decimal number.
#ifndef ORVU_DATA_DECIMAL_ANSWER_H
#define ORVU_DATA_DECIMAL_ANSWER_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvu {

// Where the services send a short number instead of a record or a list,
// the answer is at most this long. The two limits differ and are kept:
// a 3-byte membership answer is a record, a 3-byte reward answer is not a list.
inline constexpr std::size_t kShortRecordAnswerBytes = 2;
inline constexpr std::size_t kShortRewardAnswerBytes = 3;

// Leading white space and a sign are allowed, digits count up to the first
// other character; no digits read as 0. Clamped to the signed 32-bit range.
std::int32_t ReadDecimalAnswer(const std::string& answer);

}  // namespace orvu

#endif
