#include <ctime>

#include "platform/platform.h"

namespace orvu::platform {

std::tm LocalTimeNow() { return LocalTimeOf(std::time(nullptr)); }

}  // namespace orvu::platform
