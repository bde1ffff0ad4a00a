#include "tests/support/process_resources.h"

#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

namespace orvu::testing {
namespace {

std::size_t CountEntries(const char* folder) {
  // The error_code overloads do not throw: a folder that cannot be opened counts as 0, and an
  // error part way ends the loop with the count so far.
  std::error_code error;
  std::size_t count = 0;
  for (auto it = std::filesystem::directory_iterator(folder, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return count;
}

// A "Name:  N kB" line of /proc/self/status.
std::size_t StatusKb(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon keeps a name from matching a longer one that begins with it.
    if (line.rfind(name + ":", 0) == 0) {
      std::istringstream fields(line.substr(name.size() + 1));
      std::size_t kb = 0;
      fields >> kb;
      return kb;
    }
  }
  return 0;
}

std::size_t ResidentKb() { return StatusKb("VmRSS"); }

}  // namespace

std::size_t HeapInUseKb() {
  const struct mallinfo2 heap = mallinfo2();
  return (heap.uordblks + heap.hblkhd) / 1024;
}

std::size_t PeakResidentKb() { return StatusKb("VmHWM"); }

void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

ProcessResources CurrentResources() {
  ProcessResources now;
  // The iterator's own descriptor is counted too; take it off again.
  now.openFds = CountEntries("/proc/self/fd") - 1;
  now.threads = CountEntries("/proc/self/task");
  now.residentKb = ResidentKb();
  return now;
}

ProcessResources QuietResources(std::chrono::milliseconds quiet,
                                std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  ProcessResources last = CurrentResources();
  auto stillSince = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const ProcessResources now = CurrentResources();
    // Resident memory is left out of the comparison, so a change in it alone does not restart the
    // quiet period.
    if (now.threads != last.threads || now.openFds != last.openFds) {
      stillSince = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - stillSince >= quiet) {
      return now;
    }
    last = now;
  }
  return last;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    // The condition is tested before the clock, so it is tried at least once even with a timeout
    // of zero.
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

ProcessResources SettledResources(const ProcessResources& before,
                                  std::chrono::milliseconds settle) {
  ProcessResources now;
  WaitUntil(
      [&] {
        now = CurrentResources();
        return now.openFds <= before.openFds && now.threads <= before.threads;
      },
      settle);
  return now;
}

}  // namespace orvu::testing
