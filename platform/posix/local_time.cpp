/*
 * Breaks a time into local calendar fields, in the caller's own buffer rather than localtime's
 * shared one.
 */
#include <ctime>

#include "platform/platform.h"

namespace orvu::platform {

std::tm LocalTimeOf(std::time_t time) {
  std::tm local{};
  localtime_r(&time, &local);
  return local;
}

}  // namespace orvu::platform
