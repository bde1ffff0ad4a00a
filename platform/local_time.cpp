#include <ctime>

#include "platform/clock.h"

namespace orvu::platform {

std::tm LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // Both runtimes' thread-safe conversion; only the argument order differs.
#if defined(_WIN32)
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return local;
}

}  // namespace orvu::platform
