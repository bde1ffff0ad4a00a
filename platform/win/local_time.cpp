/*
 * Converts a time to local calendar fields without localtime's shared buffer.
 */
#include <ctime>

#include "platform/platform.h"

namespace orvu::platform {

std::tm LocalTimeOf(std::time_t time) {
  std::tm local{};
  localtime_s(&local, &time);
  return local;
}

}  // namespace orvu::platform
