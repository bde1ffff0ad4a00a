#include <ctime>

#include "platform/platform.h"

namespace orvu::platform {

std::tm LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace orvu::platform
