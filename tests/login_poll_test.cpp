// The login-status poll end to end, with the period scaled down: the
// requests the passport service receives and the messages the host gets.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "codec/text_convert.h"
#include "orvumember/netsdk.h"
#include "platform/test_control.h"
#include "workers/current_user.h"
#include "tests/support/passport_expectations.h"
#include "tests/support/process_resources.h"
#include "tests/support/reference_services.h"
#include "workers/cnet_poll_login.h"

namespace orvu {
namespace {

using namespace std::chrono_literals;
using testing::Numbers;
using testing::RecordedMessage;
using testing::ReceivedRequest;
using testing::ScriptedAnswer;
using testing::Service;

constexpr const char* kStatusPath = "officeuser_getloginstatus";
constexpr unsigned kDivisor = 30;
// The one-minute period under the divisor.
constexpr std::chrono::milliseconds kPeriod{60000 / kDivisor};

class LoginPollTest : public testing::LibraryTest {
 protected:
  void SetUp() override {
    platform::SetTestSwitch(platform::TestSwitch::TimeDivisor, kDivisor);
    LibraryTest::SetUp();
    ASSERT_TRUE(SettleStartup());
  }

  std::vector<ReceivedRequest> StatusRequests() {
    return Services().RequestsTo(Service::Passport, kStatusPath);
  }
  std::vector<ReceivedRequest> WaitForStatusRequests(std::size_t count) {
    std::vector<ReceivedRequest> requests =
        Services().WaitForRequestsTo(Service::Passport, kStatusPath, count, 10 * kPeriod);
    EXPECT_GE(requests.size(), count);
    return requests;
  }
  void ScriptStatus(ScriptedAnswer answer) {
    Services().Script(Service::Passport, kStatusPath, std::move(answer), 1);
  }
  // The watch has ended: a new one starts, and its first request (one
  // period later) is the next to arrive. A watch still running would have
  // sent within that period, before it, and would have kept the new start
  // from taking effect.
  void ExpectTheWatchEnded(std::size_t requestsSoFar, std::size_t messagesSoFar) {
    Services().Script(Service::Passport, kStatusPath, ScriptedAnswer::Body("1"));
    NetSDK_LoginPoll(u"later");
    const std::vector<ReceivedRequest> requests = WaitForStatusRequests(requestsSoFar + 1);
    ASSERT_GT(requests.size(), requestsSoFar);
    EXPECT_EQ(requests[requestsSoFar].Value("userid"), "later");
    EXPECT_EQ(Host().Messages().size(), messagesSoFar);
  }
};

TEST_F(LoginPollTest, NoRequestGoesOutDuringTheFirstPeriod) {
  const auto started = std::chrono::steady_clock::now();
  NetSDK_LoginPoll(u"u1");
  // Woken by the first request as it arrives: not before one period.
  ASSERT_EQ(WaitForStatusRequests(1).size(), 1u);
  EXPECT_GE(std::chrono::steady_clock::now() - started, kPeriod);
}

TEST_F(LoginPollTest, AnEndedSessionLogsTheUserOutOnce) {
  const std::string userId = Services().AddAccount("a@example.test", "pw");
  Services().StartSession(userId, testing::kFixedMachineId);
  SetCurrentUserId(userId);
  NetSDK_LoginPoll(AnsiToWide(userId).c_str());

  std::vector<ReceivedRequest> requests = WaitForStatusRequests(1);
  EXPECT_EQ(requests[0].rawQuery, testing::SignedQuery(Services(), testing::UserSessionParams(userId)));
  EXPECT_TRUE(requests[0].SignatureAccepted());
  EXPECT_TRUE(Host().Messages().empty());  // the session is still valid
  EXPECT_EQ(CurrentUserId(), userId);

  Services().ForceLogout(userId);
  const std::vector<RecordedMessage> messages = Host().WaitForMessages(1, 10 * kPeriod);
  ASSERT_EQ(Numbers(messages), (std::vector<std::uint32_t>{WM_NETSDK_LOGGED_OUT}));
  EXPECT_EQ(messages[0].wParam, 0u);
  EXPECT_EQ(messages[0].lParam, 1);
  EXPECT_EQ(CurrentUserId(), "");
  ExpectTheWatchEnded(StatusRequests().size(), 1);
}

TEST_F(LoginPollTest, AnswersKeepOrEndTheWatch) {
  std::optional<bool> failureTextEmpty;
  Host().SetHandler([&](const RecordedMessage& message) {
    // The failure message's lParam is an empty narrow text, valid while handled.
    if (message.number == WM_NETSDK_FAILED) {
      failureTextEmpty = reinterpret_cast<const char*>(message.lParam)[0] == 0;
    }
  });
  ScriptStatus(ScriptedAnswer::Body("1"));
  ScriptStatus(ScriptedAnswer::Body("down", 500));
  ScriptStatus(ScriptedAnswer::Body("-1"));
  ScriptStatus(ScriptedAnswer::Body("<html>signed out</html>"));  // not a number: read as 0
  NetSDK_LoginPoll(u"u2");

  const std::vector<RecordedMessage> messages = Host().WaitForMessages(2, 20 * kPeriod);
  ASSERT_EQ(Numbers(messages),
            (std::vector<std::uint32_t>{WM_NETSDK_FAILED, WM_NETSDK_LOGGED_OUT}));
  EXPECT_EQ(messages[0].wParam, 500u);
  EXPECT_EQ(failureTextEmpty, std::optional<bool>(true));
  EXPECT_EQ(messages[1].lParam, 1);
  EXPECT_EQ(StatusRequests().size(), 4u);
  ExpectTheWatchEnded(4, 2);
}

TEST_F(LoginPollTest, ASecondStartWhileWatchingIsIgnored) {
  ScriptStatus(ScriptedAnswer::Body("1"));
  NetSDK_LoginPoll(u"first");
  NetSDK_LoginPoll(u"second");
  const std::vector<ReceivedRequest> requests = WaitForStatusRequests(2);
  for (const ReceivedRequest& request : requests) EXPECT_EQ(request.Value("userid"), "first");
}

TEST_F(LoginPollTest, AnEmptyUserIdSendsNothingUntilSignout) {
  NetSDK_LoginPoll(u"");
  NetSDK_LoginPoll(u"u3");  // ignored: the empty watch runs
  // The empty watch's steps leave no trace but the absence of requests.
  EXPECT_TRUE(Services()
                  .WaitForRequestsTo(Service::Passport, kStatusPath, 1, kPeriod * 3 / 2)
                  .empty());

  NetSDK_Signout(u"");
  NetSDK_LoginPoll(u"u3");
  ASSERT_EQ(WaitForStatusRequests(1)[0].Value("userid"), "u3");
  // The logout of the empty user id went out with an empty field.
  const std::vector<ReceivedRequest> logouts =
      Services().RequestsTo(Service::Passport, "officeuser_logout");
  ASSERT_EQ(logouts.size(), 1u);
  EXPECT_EQ(logouts[0].rawQuery, testing::SignedQuery(Services(), testing::UserSessionParams("")));
}

TEST_F(LoginPollTest, SignoutStopsTheWatch) {
  ScriptStatus(ScriptedAnswer::Body("1"));
  NetSDK_LoginPoll(u"u4");
  ASSERT_EQ(WaitForStatusRequests(1).size(), 1u);
  NetSDK_Signout(u"u4");
  ASSERT_EQ(Host().WaitForMessages(1)[0].number, WM_NETSDK_LOGGED_OUT);
  EXPECT_EQ(StatusRequests().size(), 1u);
  ExpectTheWatchEnded(1, 1);
}

TEST_F(LoginPollTest, ALateAnswerOfAnEndedWatchChangesNothing) {
  // Alice's status request is in flight while the host signs her out and
  // watches bob; her answer, "0", comes only then.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  Services().ScriptWith(
      Service::Passport, kStatusPath,
      [released](const ReceivedRequest&) {
        released.wait_for(20s);
        return ScriptedAnswer::Body("0");
      },
      1);
  Services().Script(Service::Passport, kStatusPath, ScriptedAnswer::Body("1"));
  // Alice's transfer must outlast the sign-out: the full time-out for it,
  // beside the short period.
  platform::SetTestSwitch(platform::TestSwitch::TimeDivisor, 1);
  platform::SetTestSwitch(platform::TestSwitch::PeriodDivisor, kDivisor);
  NetSDK_LoginPoll(u"alice");
  ASSERT_EQ(WaitForStatusRequests(1)[0].Value("userid"), "alice");
  NetSDK_Signout(u"alice");
  const std::vector<RecordedMessage> signedOut = Host().WaitForMessages(1);
  ASSERT_EQ(Numbers(signedOut), (std::vector<std::uint32_t>{WM_NETSDK_LOGGED_OUT}));
  EXPECT_EQ(signedOut[0].lParam, 0);
  SetCurrentUserId("bob");
  NetSDK_LoginPoll(u"bob");
  release.set_value();

  // Bob's watch goes on: two periods, two requests of his.
  const std::vector<ReceivedRequest> requests = WaitForStatusRequests(3);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].Value("userid"), "bob");
  EXPECT_EQ(requests[2].Value("userid"), "bob");
  EXPECT_EQ(Host().Messages().size(), 1u);
  EXPECT_EQ(CurrentUserId(), "bob");
}

TEST_F(LoginPollTest, SignoutBeforeTheFirstPeriodSendsNoStatusRequestEver) {
  Services().Script(Service::Passport, kStatusPath, ScriptedAnswer::Body("1"));
  NetSDK_LoginPoll(u"gone");
  NetSDK_Signout(u"gone");
  NetSDK_LoginPoll(u"stays");
  // The ended watch would have asked after one period, before the new
  // watch's second request.
  const std::vector<ReceivedRequest> requests = WaitForStatusRequests(2);
  ASSERT_EQ(requests.size(), 2u);
  for (const ReceivedRequest& request : requests) EXPECT_EQ(request.Value("userid"), "stays");
}

// Without a timer, polling stays stopped, so that the next start tries again.
TEST(LoginPollStartTest, AStartWithoutTimerLeavesThePollStopped) {
  CNet_PollLogin poll(GroupSetUp{[](Outcomes) {}});  // no host: the outcomes go nowhere
  poll.Start("u6", 0);  // no timer has a period of 0
  EXPECT_FALSE(poll.Polling());
  poll.Start("u6", CNet_PollLogin::kPeriodMs);
  EXPECT_TRUE(poll.Polling());
  poll.Stop();
  EXPECT_FALSE(poll.Polling());
  poll.Stop();  // stopping a stopped poll changes nothing
  EXPECT_FALSE(poll.Polling());
}

}  // namespace
}  // namespace orvu

namespace orvu {
namespace {

TEST_F(LoginPollTest, CleanUpLeavesNoThreadOfTheWatchBehind) {
  // Once the start-up's reward fetch thread has ended too.
  const std::size_t before = testing::QuietResources().threads;
  Services().Script(Service::Passport, kStatusPath, ScriptedAnswer::Body("1"));
  NetSDK_LoginPoll(u"u9");
  ASSERT_EQ(WaitForStatusRequests(2).size(), 2u);  // the timer has fired, twice
  NetSDK_Signout(u"u9");                           // a killed timer ...
  ASSERT_EQ(Host().WaitForMessages(1).size(), 1u);
  NetSDK_LoginPoll(u"u9");                          // ... and a live one
  NetSDK_CleanUp();
  // NetSDK_CleanUp has returned: no thread of the library is left, not even
  // the timers' own.
  EXPECT_LE(testing::CurrentResources().threads, before);
}

}  // namespace
}  // namespace orvu
