// Reads the number that a service answer starts with.
#ifndef ORVU_WORKERS_LEADING_NUMBER_H
#define ORVU_WORKERS_LEADING_NUMBER_H

#include <cstdint>
#include <string>

namespace orvu {

// Leading white space, an optional sign, then decimal digits up to the first
// other byte; 0 when the text does not begin that way. Values beyond the
// 32-bit range are clamped to it.
std::int32_t LeadingNumber(const std::string& text);

}  // namespace orvu

#endif
