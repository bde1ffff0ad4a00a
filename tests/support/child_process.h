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
ChildRun RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  const ChildOptions& options = {});

// The command line that runs `argv`, whose first word is a program of this
// build: as it stands, or through the build's emulator when the build is
// for another CPU (tests/emulator.cmake).
std::vector<std::string> BuiltProgram(std::vector<std::string> argv);
bool RunsUnderAnEmulator();

// This process's own environment, without the entries whose name is listed.
std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& names);

}  // namespace orvu::testing

#endif
