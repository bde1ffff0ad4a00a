#include <ctime>

#include "platform/platform.h"

namespace orvu::platform {

std::tm LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_s(&local, &now);
  return local;
}

}  // namespace orvu::platform
