#include <atomic>

#include "platform/platform.h"

namespace orvu::platform {
namespace {
std::atomic<unsigned> g_divisor{1};
}

void SetTimeDivisorForTesting(unsigned divisor) { g_divisor.store(divisor == 0 ? 1 : divisor); }

std::chrono::milliseconds Scaled(std::chrono::milliseconds wait) {
  const auto scaled = wait / g_divisor.load();
  return scaled.count() > 0 || wait.count() == 0 ? scaled : std::chrono::milliseconds(1);
}

}  // namespace orvu::platform
