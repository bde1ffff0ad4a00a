// Threads that cannot be started, as when the system has no resources
// left: every worker ends the operation as a failed transfer would, stays
// usable for the next operation once threads start again, and the
// clean-up returns.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/reward_store.h"
#include "orvumember/netsdk.h"
#include "platform/test_control.h"
#include "tests/support/message_text.h"
#include "tests/support/reference_services.h"

namespace orvu {
namespace {

using testing::RecordedMessage;
using testing::Service;

constexpr unsigned kDivisor = 20;  // the feedback's pause and the watch's period

using testing::Failed;
using testing::Values;
using testing::WithHiddenText;

// The messages with their texts hidden: only whether one was there counts.
std::vector<std::string> Shapes(const std::vector<RecordedMessage>& messages) {
  return testing::Describe(messages, testing::TextPayload::Hidden);
}

const std::string kTransferFailed = Failed(-1);

struct WorkerCase {
  const char* name;
  std::function<void()> start;
  std::vector<std::string> withoutThread;  // what the host gets when no thread starts
  std::vector<std::string> withThread;     // what the same operation brings afterwards
};

void PrintTo(const WorkerCase& worker, std::ostream* out) { *out << worker.name; }

const WorkerCase kWorkers[] = {
    {"Account", [] { NetSDK_CheckEmail(u"a@example.test"); }, {kTransferFailed},
     {WithHiddenText(WM_NETSDK_CHECKEMAIL, 0)}},
    {"Third", [] { NetSDK_Third_Login(THIRD_LOGIN_QQ); },
     {Failed(20)}, {WithHiddenText(WM_NETSDK_WEBPAGE, THIRD_LOGIN_QQ)}},
    {"UserInfo", [] { NetSDK_GetUserInfo(u"1001"); }, {kTransferFailed},
     {Values(WM_NETSDK_USERINFO, 0, -3)}},  // the service's code for an unknown user
    {"OfficeUserInfo", [] { NetSDK_GetOfficeUserInfo(u"1001"); }, {kTransferFailed},
     {Values(WM_NETSDK_OFFICEUSERINFO, 0, -3)}},
    {"Feedback", [] { NetSDK_FB_Submit(u"no thread", u"a@example.test"); },
     {WithHiddenText(WM_NETSDK_FEEDBACK, 0), WithHiddenText(WM_NETSDK_FEEDBACK, 1)},
     {WithHiddenText(WM_NETSDK_FEEDBACK, 0), WithHiddenText(WM_NETSDK_FEEDBACK, 1)}},
    // Nothing to fail: the address still reaches the host.
    {"Pay", [] { NetSDK_Pay(u"1"); }, {WithHiddenText(WM_NETSDK_WEBPAGE, 2)},
     {WithHiddenText(WM_NETSDK_WEBPAGE, 2)}},
};

class ThreadStartFailureTest : public testing::LibraryTest,
                               public ::testing::WithParamInterface<WorkerCase> {
 protected:
  void SetUp() override {
    platform::SetTestSwitch(platform::TestSwitch::TimeDivisor, kDivisor);
    LibraryTest::SetUp();
    ASSERT_TRUE(SettleStartup());
  }
  void TearDown() override {
    platform::SetTestSwitch(platform::TestSwitch::ThreadStartsFail, false);
    LibraryTest::TearDown();
  }
};

TEST_P(ThreadStartFailureTest, TheOperationFailsAndTheWorkerStaysUsable) {
  const WorkerCase& worker = GetParam();
  platform::SetTestSwitch(platform::TestSwitch::ThreadStartsFail, true);
  worker.start();  // returns, and has reported
  EXPECT_EQ(Shapes(Host().Messages()), worker.withoutThread);
  platform::SetTestSwitch(platform::TestSwitch::ThreadStartsFail, false);

  Host().Clear();
  worker.start();
  EXPECT_EQ(Shapes(Host().WaitForMessages(worker.withThread.size())), worker.withThread);
  NetSDK_CleanUp();
}

INSTANTIATE_TEST_SUITE_P(
    Workers, ThreadStartFailureTest, ::testing::ValuesIn(kWorkers),
    [](const ::testing::TestParamInfo<WorkerCase>& param) { return std::string(param.param.name); });

TEST_F(ThreadStartFailureTest, AWatchWithoutAThreadStaysStoppedAndTheNextOneRuns) {
  Services().Script(Service::Passport, "officeuser_getloginstatus", testing::ScriptedAnswer::Body("1"));
  platform::SetTestSwitch(platform::TestSwitch::ThreadStartsFail, true);
  NetSDK_LoginPoll(u"first");
  platform::SetTestSwitch(platform::TestSwitch::ThreadStartsFail, false);
  NetSDK_LoginPoll(u"second");  // not ignored: no watch runs
  const auto requests = Services().WaitForRequestsTo(Service::Passport, "officeuser_getloginstatus", 1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Value("userid"), "second");
  NetSDK_CleanUp();
  EXPECT_TRUE(Host().Messages().empty());
}

class RewardFetchWithoutThreadTest : public testing::LibraryTest {
 protected:
  void SetUp() override {
    initLibrary_ = false;
    LibraryTest::SetUp();
  }
  void TearDown() override {
    platform::SetTestSwitch(platform::TestSwitch::ThreadStartsFail, false);
    LibraryTest::TearDown();
  }
};

TEST_F(RewardFetchWithoutThreadTest, InitStartsAndTheListStaysAsItWas) {
  StoreRewardAnswer(RewardAnswer{{u"Seed<?>Meal<?>"}, 9});
  platform::SetTestSwitch(platform::TestSwitch::ThreadStartsFail, true);
  InitLibrary();
  EXPECT_EQ(Shapes(Host().Messages()),
            (std::vector<std::string>{WithHiddenText(WM_NETSDK_FEEDBACK, 2)}));
  int count = -1;
  EXPECT_EQ(NetSDK_FB_AwardSize(count), 1);
  EXPECT_EQ(count, 9);
  platform::SetTestSwitch(platform::TestSwitch::ThreadStartsFail, false);

  Host().Clear();
  NetSDK_CheckEmail(u"a@example.test");
  EXPECT_EQ(Shapes(Host().WaitForMessages(1)),
            (std::vector<std::string>{WithHiddenText(WM_NETSDK_CHECKEMAIL, 0)}));
  NetSDK_CleanUp();
}

}  // namespace
}  // namespace orvu
