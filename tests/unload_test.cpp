// A host that unloads the library after NetSDK_CleanUp while a proxy
// look-up of the library's is still waiting: the look-up's thread finds
// its code where it left it, and the process lives on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scratch_folder.h"

namespace orvu {
namespace {

using namespace std::chrono_literals;

TEST(UnloadTest, UnloadingWithALookUpStillWaitingLeavesTheProcessRunning) {
  const testing::ScratchFolder folder("orvu-unload");
  testing::ChildOptions options;
  options.limit = 60s;
  std::vector<std::string> environment = testing::EnvironmentWithout(
      {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY",
       "GNOME_DESKTOP_SESSION_ID", "ORVUMEMBER_LOG"});
  const testing::ChildRun run = testing::RunChild(
      {ORVU_UNLOAD_HOST_PATH, ORVU_TEST_SHARED_LIBRARY, folder.Path().string()}, environment, options);
  EXPECT_NE(run.out.find("unloaded\n"), std::string::npos) << run.out << run.err;
  EXPECT_NE(run.out.find("survived\n"), std::string::npos) << run.out << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

}  // namespace
}  // namespace orvu
