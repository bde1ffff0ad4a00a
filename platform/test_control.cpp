#include "platform/test_control.h"

#include <atomic>
#include <mutex>

// A test build may start with shorter waits (-DORVU_TIME_DIVISOR=N), for
// hosts that reach the library only through its exports.
#ifndef ORVU_INITIAL_TIME_DIVISOR
#define ORVU_INITIAL_TIME_DIVISOR 1
#endif
static_assert(ORVU_INITIAL_TIME_DIVISOR >= 1);

namespace orvu::platform {
namespace {

constexpr int kNumberSwitches = static_cast<int>(TestSwitch::AdapterTree);

unsigned FirstValue(TestSwitch which) {
  return which == TestSwitch::TimeDivisor ? ORVU_INITIAL_TIME_DIVISOR : 0;
}

// Never destroyed: threads of a host that left main without NetSDK_CleanUp
// may still read a switch while the exit handlers run.
struct Switches {
  std::atomic<unsigned> values[kNumberSwitches] = {ORVU_INITIAL_TIME_DIVISOR, 0, 0, 0};
  std::mutex textLock;
  std::string adapterTree;
};

Switches& TheSwitches() {
  static Switches* switches = new Switches;
  return *switches;
}

std::chrono::milliseconds Divided(std::chrono::milliseconds wait, unsigned divisor) {
  const auto divided = wait / (divisor == 0 ? 1 : divisor);
  return divided.count() > 0 || wait.count() == 0 ? divided : std::chrono::milliseconds(1);
}

}  // namespace

void SetTestSwitch(TestSwitch which, unsigned value) {
  if (which == TestSwitch::AdapterTree) return;  // a text
  TheSwitches().values[static_cast<int>(which)].store(value);
}

void SetTestSwitch(TestSwitch which, const std::string& text) {
  if (which != TestSwitch::AdapterTree) return;  // a number
  std::lock_guard guard(TheSwitches().textLock);
  TheSwitches().adapterTree = text;
}

unsigned TestSwitchValue(TestSwitch which) {
  if (which == TestSwitch::AdapterTree) return 0;
  return TheSwitches().values[static_cast<int>(which)].load();
}

std::string TestSwitchText(TestSwitch which) {
  if (which != TestSwitch::AdapterTree) return std::string();
  std::lock_guard guard(TheSwitches().textLock);
  return TheSwitches().adapterTree;
}

void ResetTestSwitches() {
  for (int i = 0; i < kNumberSwitches; ++i) SetTestSwitch(static_cast<TestSwitch>(i), FirstValue(static_cast<TestSwitch>(i)));
  SetTestSwitch(TestSwitch::AdapterTree, std::string());
}

std::chrono::milliseconds Scaled(std::chrono::milliseconds wait) {
  return Divided(wait, TestSwitchValue(TestSwitch::TimeDivisor));
}

std::chrono::milliseconds ScaledPeriod(std::chrono::milliseconds period) {
  const unsigned periodDivisor = TestSwitchValue(TestSwitch::PeriodDivisor);
  return periodDivisor != 0 ? Divided(period, periodDivisor) : Scaled(period);
}

}  // namespace orvu::platform
