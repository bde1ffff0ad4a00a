// A small runner for the host's end-to-end scenarios: each scenario runs
// by itself, a failed check ends it, and the run closes with the line
// "N passed, N failed".
#ifndef ORVU_TESTS_WIN32_SCENARIO_H
#define ORVU_TESTS_WIN32_SCENARIO_H

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvu::win32test {

struct CheckFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline void Check(bool condition, const char* what, const char* file, int line) {
  if (!condition) throw CheckFailed(std::string(file) + ":" + std::to_string(line) + ": " + what);
}

#define ORVU_CHECK(condition) ::orvu::win32test::Check((condition), #condition, __FILE__, __LINE__)

template <typename Context>
struct Scenario {
  const char* name;
  std::function<void(Context&)> run;
};

// Runs every scenario (or those whose name contains `filter`) and prints
// the closing line; returns the number of failures.
template <typename Context>
int RunScenarios(const std::vector<Scenario<Context>>& scenarios, Context& context,
                 const std::string& filter) {
  int passed = 0;
  int failed = 0;
  for (const auto& scenario : scenarios) {
    if (!filter.empty() && std::string(scenario.name).find(filter) == std::string::npos) continue;
    std::printf("[ RUN  ] %s\n", scenario.name);
    std::fflush(stdout);
    try {
      scenario.run(context);
      std::printf("[   OK ] %s\n", scenario.name);
      ++passed;
    } catch (const std::exception& error) {
      std::printf("[ FAIL ] %s\n         %s\n", scenario.name, error.what());
      ++failed;
    }
    std::fflush(stdout);
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  std::fflush(stdout);
  return failed;
}

}  // namespace orvu::win32test

#endif  // ORVU_TESTS_WIN32_SCENARIO_H
