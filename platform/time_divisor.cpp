#include <atomic>

#include "platform/platform.h"

// A test build may start with shorter waits (-DORVU_TIME_DIVISOR=N), for
// hosts that reach the library only through its exports.
#ifndef ORVU_INITIAL_TIME_DIVISOR
#define ORVU_INITIAL_TIME_DIVISOR 1
#endif
static_assert(ORVU_INITIAL_TIME_DIVISOR >= 1);

namespace orvu::platform {
namespace {
std::atomic<unsigned> g_divisor{ORVU_INITIAL_TIME_DIVISOR};
}

void SetTimeDivisorForTesting(unsigned divisor) { g_divisor.store(divisor == 0 ? 1 : divisor); }

std::chrono::milliseconds Scaled(std::chrono::milliseconds wait) {
  const auto scaled = wait / g_divisor.load();
  return scaled.count() > 0 || wait.count() == 0 ? scaled : std::chrono::milliseconds(1);
}

}  // namespace orvu::platform
