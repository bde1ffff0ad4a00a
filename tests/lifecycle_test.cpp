// Start-up and shut-down of the library, and the notification channel to
// the host window.
#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "diag/log.h"
#include "orvumember/netsdk.h"
#include "platform/test_control.h"
#include "platform/threads.h"
#include "net/service_endpoints.h"
#include "workers/current_user.h"
#include "sdk/manager_lease.h"
#include "sdk/host_delivery.h"
#include "tests/support/reference_services.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_host.h"

namespace orvu {
namespace {

using testing::RecordedMessage;
using testing::TestHost;

// NetSDK_Init also starts the reward fetch, whose end notice
// (WM_NETSDK_FEEDBACK with lParam 2) may arrive at any moment; these tests
// look at the other messages. Waits until `count` of them have arrived.
std::vector<RecordedMessage> OtherMessages(TestHost& host, std::size_t count,
                                           std::chrono::milliseconds timeout =
                                               std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::vector<RecordedMessage> others;
    for (const RecordedMessage& message : host.Messages()) {
      if (message.number != WM_NETSDK_FEEDBACK || message.lParam != 2) others.push_back(message);
    }
    if (others.size() >= count || std::chrono::steady_clock::now() > deadline) return others;
    platform::SleepMs(5);
  }
}

// The host windows outlive NetSDK_CleanUp, as the title passed to
// NetSDK_Init must: threads of the library may send until it returns.
class LifecycleTest : public ::testing::Test {
 protected:
  // The start-up's reward fetch goes to a closed loopback port, never to
  // whatever listens on the build's own service ports.
  void SetUp() override {
    OverrideEndpointsForTesting(ServiceEndpoints{"https://127.0.0.1:1/passport/",
                                                 "http://127.0.0.1:1/pay/",
                                                 "http://127.0.0.1:1/reader/", "", ""});
  }
  void TearDown() override {
    NetSDK_CleanUp();
    OverrideEndpointsForTesting(std::nullopt);
  }
  TestHost& MakeHost(std::u16string title) {
    return *hosts_.emplace_back(std::make_unique<TestHost>(std::move(title)));
  }

 private:
  std::vector<std::unique_ptr<TestHost>> hosts_;
};

TEST_F(LifecycleTest, SecondInitKeepsTheManagerAndMovesMessagesToTheNewTitle) {
  TestHost& first = MakeHost(u"First title");
  TestHost& second = MakeHost(u"Second title");
  NetSDK_Init(first.Title());
  CNet_Manager* manager = ManagerPointer();
  NetSDK_Init(second.Title());
  EXPECT_EQ(ManagerPointer(), manager);

  NetSDK_CheckEmail(u"moved@example.test");  // fails at the closed port
  const auto received = OtherMessages(second, 1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].number, WM_NETSDK_FAILED);
  NetSDK_CleanUp();  // nothing more can arrive
  EXPECT_TRUE(OtherMessages(first, 0).empty());
}

// A window procedure that runs inside an export (the payment address of an
// operation that could have no thread goes out on the caller's thread, to
// a window of that thread) calls NetSDK_CleanUp. The export's own lease
// keeps the manager until the export returns; the clean-up then ends as
// every clean-up does, with the log closed.
intptr_t CleanUpOnTheAddress(void* /*user*/, uint32_t message, uintptr_t, intptr_t lParam) {
  if (message == WM_NETSDK_WEBPAGE && lParam == 2) NetSDK_CleanUp();
  return 0;
}

intptr_t SawTheRewardFetch(void* user, uint32_t message, uintptr_t, intptr_t lParam) {
  if (message == WM_NETSDK_FEEDBACK && lParam == 2) *static_cast<bool*>(user) = true;
  return 0;
}

TEST_F(LifecycleTest, CleanUpFromAProcedureInsideAnExportClosesTheLog) {
  const testing::ScratchFolder folder("orvu-cleanup-log");
  const testing::ScopedEnvironment log("ORVUMEMBER_LOG", (folder.Path() / "library.log").string());
  std::u16string title = u"Inside the export";
  bool rewardsFetched = false;
  void* window = NetHost_CreateWindow(title.c_str(), &SawTheRewardFetch, &rewardsFetched);
  ASSERT_NE(window, nullptr);
  NetSDK_Init(title.data());
  ASSERT_TRUE(diag::Enabled(diag::Level::Error));
  // The start-up's fetch reports to this thread's window; nothing else will.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!rewardsFetched && std::chrono::steady_clock::now() < deadline) {
    NetHost_PumpMessages(window, 50);
  }
  ASSERT_TRUE(rewardsFetched);
  NetHost_DestroyWindow(window);
  window = NetHost_CreateWindow(title.c_str(), &CleanUpOnTheAddress, nullptr);

  platform::SetTestSwitch(platform::TestSwitch::ThreadStartsFail, true);
  NetSDK_Pay(u"1");
  platform::SetTestSwitch(platform::TestSwitch::ThreadStartsFail, false);
  EXPECT_EQ(ManagerPointer(), nullptr);
  EXPECT_FALSE(diag::Enabled(diag::Level::Error));
  NetHost_DestroyWindow(window);
}

TEST_F(LifecycleTest, CleanUpWithoutManagerAndTwiceIsHarmless) {
  NetSDK_CleanUp();
  EXPECT_EQ(ManagerPointer(), nullptr);
  TestHost& host = MakeHost(u"Twice");
  NetSDK_Init(host.Title());
  NetSDK_CleanUp();
  NetSDK_CleanUp();
  EXPECT_EQ(ManagerPointer(), nullptr);
}

// The account worker of the new manager runs an operation to its end: its
// transfer to the closed port fails, and the host hears of it.
TEST_F(LifecycleTest, InitAfterCleanUpStartsWorkersThatRunOperations) {
  TestHost& host = MakeHost(u"Again");
  NetSDK_Init(host.Title());
  ASSERT_NE(ManagerPointer(), nullptr);
  NetSDK_CleanUp();
  EXPECT_EQ(ManagerPointer(), nullptr);
  NetSDK_Init(host.Title());
  ASSERT_NE(ManagerPointer(), nullptr);
  NetSDK_CheckEmail(u"again@example.test");
  const auto received = OtherMessages(host, 1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].number, WM_NETSDK_FAILED);
  EXPECT_EQ(static_cast<std::intptr_t>(received[0].wParam), NETSDK_FAIL_TRANSPORT);
}

// --- Exports, start-ups and clean-ups from several threads --------------------------
//
// An export either runs against a whole manager or is ignored, and
// start-ups and clean-ups from several threads leave one manager or none.
// The races are made likely by many rounds of threads that call without
// pause; the sanitizers see any use of a freed manager, any leaked one and
// any unsynchronised access.

// Runs `calls` on `threads` threads each, over and over, while the main
// thread starts the library up and cleans it up `rounds` times.
void HammerDuringLifecycles(TestHost& host, const std::vector<std::function<void()>>& calls,
                            int rounds) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> callers;
  for (const std::function<void()>& call : calls) {
    callers.emplace_back([&stop, call] {
      while (!stop.load()) call();
    });
  }
  for (int round = 0; round < rounds; ++round) {
    NetSDK_Init(host.Title());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    NetSDK_CleanUp();
  }
  stop.store(true);
  for (std::thread& caller : callers) caller.join();
}

// Runs `call(i)` on `threads` threads, let go at the same moment, and
// waits for all of them.
void AllAtOnce(int threads, const std::function<void(int)>& call) {
  std::atomic<int> ready{0};
  std::vector<std::thread> running;
  for (int i = 0; i < threads; ++i) {
    running.emplace_back([&, i] {
      ready.fetch_add(1);
      while (ready.load() < threads) {
      }
      call(i);
    });
  }
  for (std::thread& thread : running) thread.join();
}

TEST_F(LifecycleTest, ExportsRacingTheCleanUpNeverTouchAFreedManager) {
  TestHost& host = MakeHost(u"Lifecycle race host");
  const std::u16string file = u"/tmp/no-such-attachment";
  HammerDuringLifecycles(
      host,
      {
          [] { NetSDK_LoginPoll(u"1001"); },
          [] { NetSDK_Signout(u"1001"); },
          [] { NetSDK_GetUserInfo(u"1001"); },
          [] { NetSDK_GetOfficeUserInfo(u"1001"); },
          [] { NetSDK_Pay(u"1"); },
          [&file] { NetSDK_FB_AddAccessory(file.c_str(), false, 1); },
          [] { NetSDK_FB_Submit(u"text", u"contact"); },
          [] { NetSDK_CheckEmail(u"a@example.test"); },
          [] { NetSDK_Third_Login(THIRD_LOGIN_QQ); },
      },
      60);
  EXPECT_EQ(ManagerPointer(), nullptr);
}

TEST_F(LifecycleTest, InitFromSeveralThreadsAtOnceBuildsOneManager) {
  TestHost& host = MakeHost(u"Lifecycle race host");
  constexpr int kThreads = 8;
  for (int round = 0; round < 20; ++round) {
    std::vector<CNet_Manager*> seen(kThreads, nullptr);
    AllAtOnce(kThreads, [&](int i) {
      NetSDK_Init(host.Title());
      seen[i] = ManagerPointer();
    });
    // One manager, the one every start-up handed out; the leak checker
    // finds any other at exit.
    for (CNet_Manager* manager : seen) EXPECT_EQ(manager, seen[0]);
    EXPECT_EQ(ManagerPointer(), seen[0]);
    NetSDK_CleanUp();
  }
}

TEST_F(LifecycleTest, InitAndCleanUpFromSeveralThreadsLeaveOneManagerOrNone) {
  TestHost& host = MakeHost(u"Lifecycle race host");
  constexpr int kThreads = 8;
  for (int round = 0; round < 100; ++round) {
    // Half the threads start the library up and half clean it up.
    AllAtOnce(kThreads, [&](int i) {
      if ((round + i) % 2 == 0) {
        NetSDK_Init(host.Title());
      } else {
        NetSDK_CleanUp();
      }
    });
  }
  NetSDK_Init(host.Title());
  EXPECT_NE(ManagerPointer(), nullptr);
  NetSDK_CleanUp();
  EXPECT_EQ(ManagerPointer(), nullptr);
}

// --- Every worker, against the reference services ---------------------------------

class WorkersTest : public testing::LibraryTest {
 protected:
  void SetUp() override {
    // The watch's first step after 100 ms; the time-outs and the hung-window
    // threshold stay as they are, which a slow CPU needs in full.
    platform::SetTestSwitch(platform::TestSwitch::PeriodDivisor, 50);
    LibraryTest::SetUp();
    ASSERT_TRUE(SettleStartup());
  }
};

TEST_F(WorkersTest, InitBuildsAllSevenWorkers) {
  const std::string userId = Services().AddAccount("seven@example.test", "pw");
  const std::u16string wideUserId(userId.begin(), userId.end());
  // One export of each worker and the message that only that worker sends.
  const struct {
    const char* worker;
    std::function<void()> start;
    std::uint32_t number;
    std::intptr_t lParam;
  } cases[] = {
      {"account", [] { NetSDK_CheckEmail(u"seven@example.test"); }, WM_NETSDK_CHECKEMAIL, 0},
      {"third", [] { NetSDK_Third_Login(THIRD_LOGIN_QQ); }, WM_NETSDK_WEBPAGE, 0},
      {"pay", [] { NetSDK_Pay(u"1"); }, WM_NETSDK_WEBPAGE, 2},
      {"login poll", [] { NetSDK_LoginPoll(u"no-session"); }, WM_NETSDK_LOGGED_OUT, 1},
      {"user info", [&] { NetSDK_GetUserInfo(wideUserId.c_str()); }, WM_NETSDK_USERINFO, -1},
      {"office user info", [&] { NetSDK_GetOfficeUserInfo(wideUserId.c_str()); },
       WM_NETSDK_OFFICEUSERINFO, -1},
      {"feedback", [] { NetSDK_FB_Submit(u"seven", u"seven@example.test"); }, WM_NETSDK_FEEDBACK, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.worker);
    Host().Clear();
    c.start();
    const auto received = Host().WaitForMessages(1);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0].number, c.number);
    if (c.lParam >= 0) {
      EXPECT_EQ(received[0].lParam, c.lParam);
    }
  }
}

// --- The notification channel ------------------------------------------------------

struct LayoutCase {
  Outcome outcome;
  std::uintptr_t wParam;  // checked where the outcome has no text
  std::intptr_t lParam;
};

TEST(NotifyTest, EveryOutcomeArrivesWithItsValuesAndText) {
  TestHost host(u"Layouts");
  SetHostWindowTitle(host.Title());
  static const char16_t kText[] = u"0&42&";
  const auto text = reinterpret_cast<std::uintptr_t>(kText);
  const LayoutCase cases[] = {
      {Outcome::Failed(-1), static_cast<std::uintptr_t>(-1), 0},
      {Outcome::Failed(500, 7), 500, 7},
      {Outcome::Text(WM_NETSDK_REGISTER, kText), 0, 0},
      {Outcome::Text(WM_NETSDK_LOGIN, kText), 0, 0},
      {Outcome::Values(WM_NETSDK_LOGGED_OUT, 0, 1), 0, 1},
      {Outcome::Text(WM_NETSDK_WEBPAGE, kText, 2), 0, 2},
      {Outcome::Text(WM_NETSDK_GETAUTH, kText), 0, 0},
      {Outcome::Text(WM_NETSDK_RESETPWD, kText), 0, 0},
      {Outcome::Values(WM_NETSDK_USERINFO, 0, 100), 0, 100},
      {Outcome::Text(WM_NETSDK_CHECKEMAIL, kText), 0, 0},
      {Outcome::Values(WM_NETSDK_FEEDBACK, text, 1), text, 1},
      {Outcome::Text(WM_NETSDK_OFFICEUSERINFO, kText), 0, 0},
  };
  // Through a worker's sink, as every operation's outcomes go.
  HostDelivery delivery;
  Outcomes outcomes;
  for (const auto& c : cases) outcomes.push_back(c.outcome);
  delivery.SinkFor()(outcomes);
  const auto received = host.WaitForMessages(std::size(cases));
  ASSERT_EQ(received.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].outcome.message);
    EXPECT_EQ(received[i].number, cases[i].outcome.message);
    EXPECT_EQ(received[i].lParam, cases[i].lParam);
    if (cases[i].outcome.text) {
      EXPECT_TRUE(received[i].hasText);
      EXPECT_EQ(received[i].text, kText);
    } else {
      EXPECT_EQ(received[i].wParam, cases[i].wParam);
    }
  }
  SetHostWindowTitle(nullptr);
}

TEST(NotifyTest, OnceCleanUpHasBegunNothingIsHeard) {
  TestHost host(u"Clean-up rules");
  SetHostWindowTitle(host.Title());
  HostDelivery delivery;
  const OutcomeSink first = delivery.SinkFor();
  const OutcomeSink second = delivery.SinkFor();
  first({Outcome::Failed(1)});
  delivery.BeginCleanUp();
  first({Outcome::Failed(2), Outcome::Failed(3)});
  second({Outcome::Failed(4)});
  // Each send returns once the host has handled it, so all that will come is here.
  const auto received = host.Messages();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].wParam, 1u);
  SetHostWindowTitle(nullptr);
}

// An outcome checked just before the clean-up began is not sent after it:
// the check and the send are one step with the clean-up's beginning, which
// waits for a send under way. A worker sends without pause to a host that
// takes a while over each message, so one is nearly always under way.
TEST(NotifyTest, OnceTheCleanUpHasBegunNoSendIsUnderWay) {
  TestHost host(u"Clean-up edge");
  SetHostWindowTitle(host.Title());
  host.SetHandler([](const testing::RecordedMessage&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    HostDelivery delivery;
    const OutcomeSink sink = delivery.SinkFor();
    std::atomic<bool> stop{false};
    std::thread worker([&] {
      while (!stop.load()) sink({Outcome::Failed(round)});
    });
    host.WaitForMessages(host.Messages().size() + 2);
    delivery.BeginCleanUp();
    const std::size_t heard = host.Messages().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(host.Messages().size(), heard);
    stop.store(true);
    worker.join();
  }
  SetHostWindowTitle(nullptr);
}

TEST(NotifyTest, LoggedOutClearsTheCurrentUserEvenWithoutAWindow) {
  SetHostWindowTitle(u"No window has this title");
  SetCurrentUserId("12345");
  SendToHost(Outcome::Values(WM_NETSDK_LOGGED_OUT, 0, 0));
  EXPECT_EQ(CurrentUserId(), "");
  SetHostWindowTitle(nullptr);
}

TEST(NotifyTest, TitleIsMatchedWithoutRegardToCase) {
  TestHost host(u"Orvu Office Host");
  static char16_t kOtherCase[] = u"ORVU office HOST";
  SetHostWindowTitle(kOtherCase);
  EXPECT_TRUE(SendToHost(Outcome::Failed(6)));
  EXPECT_EQ(host.WaitForMessages(1).size(), 1u);
  SetHostWindowTitle(nullptr);
}

TEST(NotifyTest, NullOrEmptyTitleSendsNothingEvenToAnUntitledWindow) {
  TestHost untitled(u"");
  SetHostWindowTitle(nullptr);
  EXPECT_FALSE(SendToHost(Outcome::Failed(6)));
  static char16_t kEmpty[] = u"";
  SetHostWindowTitle(kEmpty);
  EXPECT_FALSE(SendToHost(Outcome::Failed(6)));
  ASSERT_TRUE(untitled.SendFence());
  EXPECT_TRUE(untitled.BeforeFence().empty());
  SetHostWindowTitle(nullptr);
}

TEST(NotifyTest, TwoWindowsWithOneTitleGetOneMessageBetweenThem) {
  TestHost a(u"Shared title");
  TestHost b(u"Shared title");
  SetHostWindowTitle(a.Title());
  EXPECT_TRUE(SendToHost(Outcome::Failed(-1)));
  ASSERT_TRUE(a.SendFence());
  ASSERT_TRUE(b.SendFence());
  EXPECT_EQ(a.BeforeFence().size() + b.BeforeFence().size(), 1u);
  SetHostWindowTitle(nullptr);
}

TEST(NotifyTest, HungWindowLosesTheMessageWithinTheTimeOut) {
  platform::SetTestSwitch(platform::TestSwitch::TimeDivisor, 50);  // hung after 100 ms instead of 5 s
  TestHost host(u"Hung host");
  SetHostWindowTitle(host.Title());
  host.Freeze(std::chrono::milliseconds(1500));
  platform::SleepMs(400);  // the window thread has not pumped past the threshold
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SendToHost(Outcome::Failed(28)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  // Once it pumps again, the lost message does not arrive late.
  while (!host.SendFence()) platform::SleepMs(20);
  EXPECT_TRUE(host.BeforeFence().empty());
  EXPECT_TRUE(SendToHost(Outcome::Failed(6)));
  const auto received = host.WaitForMessages(2);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1].number, WM_NETSDK_FAILED);
  EXPECT_EQ(received[1].wParam, 6u);
  SetHostWindowTitle(nullptr);
  platform::SetTestSwitch(platform::TestSwitch::TimeDivisor, 1);
}

TEST(NotifyTest, SendWaitsForTheProcedureAndRunsItOnTheOwnerThread) {
  TestHost host(u"Owner thread");
  SetHostWindowTitle(host.Title());
  std::thread::id handledOn;
  std::atomic<bool> handled{false};
  host.SetHandler([&](const testing::RecordedMessage&) {
    handledOn = std::this_thread::get_id();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // under the hung threshold
    handled = true;
  });
  EXPECT_TRUE(SendToHost(Outcome::Failed(-1)));
  EXPECT_TRUE(handled);  // the send returned only after the procedure
  EXPECT_NE(handledOn, std::this_thread::get_id());
  SetHostWindowTitle(nullptr);
}

}  // namespace
}  // namespace orvu
