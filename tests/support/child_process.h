// Runs a program as a child process with standard input closed, collects
// what it writes and how it ended. A child that outlives the limit is
// killed: a hang fails a test instead of stalling the suite.
#ifndef ORVU_TESTS_CHILD_PROCESS_H
#define ORVU_TESTS_CHILD_PROCESS_H

#include <chrono>
#include <string>
#include <vector>

namespace orvu::testing {

struct ChildOptions {
  // Sent SIGINT (Ctrl-C) once this much time has passed; 0: never.
  std::chrono::milliseconds interruptAfter{0};
  std::chrono::milliseconds limit{100000};
  // When the child's standard output first holds this text, `markedAt` is set.
  std::string mark;
};

struct ChildRun {
  int exitCode = -1;  // 128 + the signal when a signal ended it; -1: not started
  std::string out;
  std::string err;
  std::chrono::steady_clock::time_point markedAt{};
  std::chrono::steady_clock::time_point endedAt{};  // the child has been reaped
};

// `argv[0]` is the program's path; `environment` holds "NAME=value" entries.
// Under an emulator, a program for this build's CPU starts through it (the
// kernel alone cannot start it); the build machine's own programs start as
// they are.
ChildRun RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  const ChildOptions& options = {});

// True when this build's programs are for another CPU and run under the
// build's emulator (tests/emulator.cmake).
bool RunsUnderAnEmulator();

// This process's own environment, without the entries whose name is listed.
std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& names);

}  // namespace orvu::testing

#endif
