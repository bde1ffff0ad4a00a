// What the test process holds at a moment: open file descriptors, threads
// and resident memory, read from /proc/self, for the tests that check that
// the library gives back everything it took.
#ifndef ORVU_TESTS_PROCESS_RESOURCES_H
#define ORVU_TESTS_PROCESS_RESOURCES_H

#include <chrono>
#include <cstddef>
#include <functional>

namespace orvu::testing {

struct ProcessResources {
  std::size_t openFds = 0;    // entries of /proc/self/fd
  std::size_t threads = 0;    // entries of /proc/self/task
  std::size_t residentKb = 0;  // VmRSS of /proc/self/status
};

ProcessResources CurrentResources();

// What the heap hands out at this moment (allocated and not freed, in
// every arena), whoever runs the process's code.
std::size_t HeapInUseKb();

// The peak resident memory (VmHWM), and its reset to what the process
// holds now (Linux 4.0 and later).
std::size_t PeakResidentKb();
void ResetPeakResident();

// The counts once they have held still for `quiet` (servers start their
// thread pools a moment after they accept), for a baseline to return to.
ProcessResources QuietResources(std::chrono::milliseconds quiet = std::chrono::milliseconds(300),
                                std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Polls `done` until it holds or the time is up; returns its last value.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Waits (up to `settle`) until the descriptors and threads are back to at
// most the counts of `before`, and returns what the process holds then.
ProcessResources SettledResources(const ProcessResources& before,
                                  std::chrono::milliseconds settle = std::chrono::seconds(5));

}  // namespace orvu::testing

#endif
