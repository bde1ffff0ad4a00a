// The one way tests change the library's behaviour: every switch is named
// here and read where it acts. No export reaches it; in production every
// switch keeps its first value.
#ifndef ORVU_PLATFORM_TEST_CONTROL_H
#define ORVU_PLATFORM_TEST_CONTROL_H

#include <chrono>
#include <string>

namespace orvu::platform {

enum class TestSwitch {
  // Divides the library's long waits (the transfer time-outs, the feedback
  // pause, the hung-window threshold, the login watch's period) so that
  // tests stay fast: 1 (or a test build's -DORVU_TIME_DIVISOR) at first; 0
  // counts as 1.
  TimeDivisor,
  // When not 0, divides the login watch's period in place of TimeDivisor,
  // for a test that wants a short period beside long time-outs. 0 at first.
  PeriodDivisor,
  // When not 0, every thread the library would start (the workers', the
  // login watch's) fails to start, as when the system has no resources
  // left: Thread's constructor throws std::system_error. 0 at first.
  ThreadStartsFail,
  // When not 0, replaces the ANSI code page read from the system. 0 at first.
  AnsiCodePage,
  // A text: the fake /sys/class/net tree that the Linux adapter list reads
  // instead of the kernel's. Empty at first (the kernel's).
  AdapterTree,
};

void SetTestSwitch(TestSwitch which, unsigned value);
void SetTestSwitch(TestSwitch which, const std::string& text);
unsigned TestSwitchValue(TestSwitch which);
std::string TestSwitchText(TestSwitch which);
// Every switch back to its first value.
void ResetTestSwitches();

// A long wait, divided by TimeDivisor; never 0 unless it was.
std::chrono::milliseconds Scaled(std::chrono::milliseconds wait);
// The login watch's period, divided by PeriodDivisor or else TimeDivisor.
std::chrono::milliseconds ScaledPeriod(std::chrono::milliseconds period);

}  // namespace orvu::platform

#endif
