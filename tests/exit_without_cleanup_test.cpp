// A host that returns from main while operations of every worker are in
// flight, without NetSDK_CleanUp: the process ends at once, with the
// status main returned and no memory error (the suite runs it under the
// sanitizers), although the library's threads still use their state: the
// diagnostic log among it, which is on and written to a file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scratch_folder.h"

namespace orvu {
namespace {

using namespace std::chrono_literals;

TEST(ExitWithoutCleanUpTest, AHostLeavingMainMidTransferExitsAtOnceAndCleanly) {
  testing::ChildOptions options;
  options.mark = "ready\n";  // every transfer is in flight; main returns now
  options.limit = 60s;
  const testing::ScratchFolder folder("orvu-exit");
  const std::string logPath = (folder.Path() / "library.log").string();
  // ThreadSanitizer would otherwise wait a second at exit on purpose.
  std::vector<std::string> environment =
      testing::EnvironmentWithout({"TSAN_OPTIONS", "ORVUMEMBER_LOG", "ORVUMEMBER_LOG_LEVEL"});
  environment.push_back("ORVUMEMBER_LOG=" + logPath);
  environment.push_back("ORVUMEMBER_LOG_LEVEL=debug");
  const char* tsanOptions = std::getenv("TSAN_OPTIONS");
  environment.push_back(std::string("TSAN_OPTIONS=") + (tsanOptions ? tsanOptions : "") +
                        ":atexit_sleep_ms=0");
  const testing::ChildRun run = testing::RunChild({ORVU_EXIT_HOST_PATH}, environment, options);
  ASSERT_NE(run.markedAt, std::chrono::steady_clock::time_point{}) << run.out << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_LT(run.endedAt - run.markedAt, 1s);
  EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
  EXPECT_TRUE(std::filesystem::file_size(logPath) > 0);  // the threads did log
}

}  // namespace
}  // namespace orvu
