// The local time.
#ifndef ORVU_PLATFORM_CLOCK_H
#define ORVU_PLATFORM_CLOCK_H

#include <ctime>

namespace orvu::platform {

// The current local time, broken down (thread-safe).
std::tm LocalTimeNow();

}  // namespace orvu::platform

#endif
