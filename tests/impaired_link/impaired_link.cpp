// Every kind of operation on a link that is slow, lossy or cut, against
// the reference services in a network namespace of their own
// (scripts/test-impaired-link.sh builds the link and runs this program
// inside the client's namespace), beside the same on loopback:
//
//   ORVU_LINK_SERVICES_NETNS   the services' namespace
//   ORVU_LINK_ADDRESS          their address there
//   ORVU_LINK_CERTIFICATE      a server certificate (and ORVU_LINK_KEY) of
//                              the development CA that names the address
//   ORVU_LINK_CUT, ORVU_LINK_MEND  shell commands that cut and mend the link
//
// and, for a run in a namespace whose resolver reads queries and never
// answers (the stage makes it beside the link):
//
//   ORVU_LINK_UNRESOLVED_NAME  a name only that resolver could resolve
//   ORVU_LINK_RESOLVER_LOG     the file where it writes each name asked
//
// Without them only the loopback cases run. Each operation's time is
// printed as "timing: link=... op=... ms=...".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "codec/text_convert.h"
#include "net/service_endpoints.h"
#include "net/transfer_end.h"
#include "orvumember/netsdk.h"
#include "platform/test_control.h"
#include "sdk/manager_lease.h"
#include "tests/support/child_process.h"
#include "tests/support/reference_services.h"
#include "tests/support/scratch_folder.h"
#include "workers/current_user.h"

namespace orvu {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::RecordedMessage;
using testing::ScriptedAnswer;
using testing::Service;

// Time-outs of 7.5 s (GET) and 15 s (upload): long enough for a handshake
// that loses a packet or two on the slow link; the login watch's period
// of 10 s.
constexpr unsigned kDivisor = 2;
constexpr unsigned kPeriodDivisor = 6;
constexpr auto kGetTimeout = 7500ms;
constexpr auto kPostTimeout = 15000ms;
constexpr auto kPollPeriod = 10000ms;
constexpr auto kSlack = 3000ms;  // the message's way to the host, a loaded machine

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : value;
}
bool ImpairedLinkGiven() { return !Variable("ORVU_LINK_SERVICES_NETNS").empty(); }
bool SilentResolverGiven() { return !Variable("ORVU_LINK_UNRESOLVED_NAME").empty(); }

std::u16string Wide(const std::string& text) { return Utf8ToWide(text); }

void RunShell(const std::string& command) {
  const testing::ChildRun run = testing::RunChild({"/bin/sh", "-c", command}, {}, {});
  ASSERT_EQ(run.exitCode, 0) << command << "\n" << run.out << run.err;
}

struct Reward {
  std::u16string first, second;
  bool operator==(const Reward&) const = default;
};
std::vector<Reward> RewardList() {
  int count = 0;
  const int items = NetSDK_FB_AwardSize(count);
  std::vector<Reward> list;
  for (int i = 0; i < items; ++i) {
    NetChar first[NETSDK_AWARD_TEXT_CAPACITY] = {};
    NetChar second[NETSDK_AWARD_TEXT_CAPACITY] = {};
    NetSDK_FB_GetAwardItem(static_cast<unsigned>(i), first, second);
    list.push_back({first, second});
  }
  return list;
}

class LinkTest : public testing::LibraryTest {
 protected:
  void UseLink(bool impaired) {
    impaired_ = impaired;
    if (impaired) {
      serviceOptions_.networkNamespace = Variable("ORVU_LINK_SERVICES_NETNS");
      serviceOptions_.listenAddress = Variable("ORVU_LINK_ADDRESS");
      serviceOptions_.certificateFile = Variable("ORVU_LINK_CERTIFICATE");
      serviceOptions_.certificateKeyFile = Variable("ORVU_LINK_KEY");
    }
    platform::SetTestSwitch(platform::TestSwitch::TimeDivisor, kDivisor);
    platform::SetTestSwitch(platform::TestSwitch::PeriodDivisor, kPeriodDivisor);
    initLibrary_ = false;
    LibraryTest::SetUp();
    Services().SetRewards(2, {{"Ann", "VIP 1 month"}, {"Bo", "VIP 12 months"}});
  }
  void SetUp() override {}  // each test picks its link first

  const char* Link() const { return impaired_ ? "impaired" : "loopback"; }

  void Report(const char* op, Clock::duration took) {
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    std::printf("timing: link=%s op=%s ms=%lld\n", Link(), op, ms);
    std::fflush(stdout);
  }

  // Runs `start` and waits for the message `number` (and `lParam`, unless
  // -1) or a failure, within `limit` plus slack: the operation's outcome.
  // Returns the message that ended it (nullopt: none came in time).
  std::optional<RecordedMessage> Outcome(const char* op, std::uint32_t number, std::intptr_t lParam,
                                         Clock::duration limit, const std::function<void()>& start) {
    std::size_t from = Host().Messages().size();
    const Clock::time_point started = Clock::now();
    start();
    std::optional<RecordedMessage> outcome;
    while (!outcome && Clock::now() < started + limit + kSlack) {
      for (const RecordedMessage& message : Host().WaitForMessages(from + 1, 50ms)) {
        if (outcome) break;
        const bool wanted = message.number == number && (lParam == -1 || message.lParam == lParam);
        if (wanted || message.number == WM_NETSDK_FAILED) outcome = message;
      }
      if (!outcome) from = Host().Messages().size();
    }
    Report(op, Clock::now() - started);
    EXPECT_TRUE(outcome) << op << " had no outcome within " << ToMs(limit + kSlack) << " ms";
    if (outcome && outcome->number == WM_NETSDK_FAILED) {
      // On a lossy link a transfer may run out of time: then the host hears 28.
      std::printf("outcome: link=%s op=%s failed code=%lld\n", Link(), op,
                  static_cast<long long>(static_cast<std::intptr_t>(outcome->wParam)));
      EXPECT_EQ(static_cast<std::intptr_t>(outcome->wParam), 28) << op;
    }
    return outcome;
  }
  static long long ToMs(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  }
  static bool Succeeded(const std::optional<RecordedMessage>& outcome) {
    return outcome && outcome->number != WM_NETSDK_FAILED;
  }

  // Every kind of operation, one after another, each with its outcome in
  // time; what the library keeps (the current user, the reward list) is
  // whole after each.
  void EveryKindOfOperation() {
    const std::string email = "link.member@orvu.test";
    Outcome("rewards", WM_NETSDK_FEEDBACK, 2, kGetTimeout, [&] { InitLibrary(); });
    const std::vector<Reward> rewards = RewardList();
    EXPECT_TRUE(rewards.empty() || rewards.size() == 2u);

    Outcome("register", WM_NETSDK_REGISTER, -1, kGetTimeout,
            [&] { NetSDK_Register(Wide(email).c_str(), u"Link-Pass-1", u"Linked"); });
    Outcome("check-email", WM_NETSDK_CHECKEMAIL, -1, kGetTimeout,
            [&] { NetSDK_CheckEmail(Wide(email).c_str()); });
    if (!Services().FindAccount(email)) Services().AddAccount(email, "Link-Pass-1");
    const std::string userId = Services().FindAccount(email)->userId;
    const auto login = Outcome("login", WM_NETSDK_LOGIN, -1, 2 * kGetTimeout,
                               [&] { NetSDK_Login(Wide(email).c_str(), u"Link-Pass-1"); });
    EXPECT_EQ(CurrentUserId(), Succeeded(login) ? userId : std::string());
    SetCurrentUserId(userId);  // the rest needs a signed-in user either way
    Outcome("user-info", WM_NETSDK_USERINFO, -1, kGetTimeout,
            [&] { NetSDK_GetUserInfo(Wide(userId).c_str()); });
    Outcome("office-user-info", WM_NETSDK_OFFICEUSERINFO, -1, kGetTimeout,
            [&] { NetSDK_GetOfficeUserInfo(Wide(userId).c_str()); });
    Outcome("get-code", WM_NETSDK_GETAUTH, -1, kGetTimeout,
            [&] { NetSDK_GetAuth(Wide(email).c_str()); });
    Services().SetVerificationCode(email, "123456");
    Outcome("reset-password", WM_NETSDK_RESETPWD, -1, kGetTimeout, [&] {
      NetSDK_Verfity(Wide(email).c_str(), u"123456");
      NetSDK_ResetPWD(Wide(email).c_str(), u"Link-Pass-2");
    });
    Outcome("pay-page", WM_NETSDK_WEBPAGE, 2, kGetTimeout, [&] { NetSDK_Pay(u"2"); });
    const auto page = Outcome("third-login", WM_NETSDK_WEBPAGE, THIRD_LOGIN_QQ, kGetTimeout,
                              [&] { NetSDK_Third_Login(THIRD_LOGIN_QQ); });
    if (Succeeded(page) && page->hasText) {
      const auto handOff = Services().CompleteExternalLogin(WideToUtf8(page->text));
      if (handOff) {
        std::u16string address = Wide(*handOff);
        std::u16string buffer(NETSDK_GETURL_BUFFER_CAPACITY, u'\0');
        const Clock::time_point started = Clock::now();
        EXPECT_EQ(NetSDK_GetUrl(address.data(), buffer.data()), MSG_BROWSER_QQ_LOGIN);
        Report("account-picture", Clock::now() - started);
        EXPECT_LT(Clock::now() - started, kGetTimeout + kSlack);
        EXPECT_FALSE(CurrentUserId().empty());
      }
      SetCurrentUserId(userId);
    }
    const testing::ScratchFolder folder("orvu-link");
    const std::filesystem::path attachment = folder.Path() / "report.txt";
    std::ofstream(attachment) << std::string(64 * 1024, 'r');
    NetSDK_FB_AddAccessory(Wide(attachment.string()).c_str(), false, 1);
    Outcome("feedback", WM_NETSDK_FEEDBACK, 1, kPostTimeout + 2000ms / kDivisor + kSlack,
            [&] { NetSDK_FB_Submit(u"on a slow link", u"link.contact@orvu.test"); });
    Services().StartSession(userId, testing::kFixedMachineId);
    Services().ForceLogout(userId);
    // One step whose transfer runs out of time says nothing: the next one tells.
    Outcome("login-poll", WM_NETSDK_LOGGED_OUT, 1, 2 * kPollPeriod + kGetTimeout,
            [&] { NetSDK_LoginPoll(Wide(userId).c_str()); });
    Outcome("logout", WM_NETSDK_LOGGED_OUT, 0, kGetTimeout,
            [&] { NetSDK_Signout(Wide(userId).c_str()); });
    EXPECT_EQ(RewardList(), rewards);
  }

  bool impaired_ = false;
};

TEST_F(LinkTest, EveryKindOfOperationOnLoopback) {
  UseLink(false);
  EveryKindOfOperation();
}

TEST_F(LinkTest, EveryKindOfOperationOnASlowLossyLink) {
  if (!ImpairedLinkGiven()) GTEST_SKIP() << "no impaired link (scripts/test-impaired-link.sh)";
  UseLink(true);
  EveryKindOfOperation();
}

// Answers that stop after their first piece while the link is cut: each
// operation running then ends with a time-out (28) within its time-out,
// and the current user and the reward list stay as they were.
TEST_F(LinkTest, ALinkCutMidAnswerEndsEachOperationWithinItsTimeOut) {
  if (!ImpairedLinkGiven()) GTEST_SKIP() << "no impaired link (scripts/test-impaired-link.sh)";
  UseLink(true);
  InitLibrary();
  ASSERT_TRUE(SettleStartup(kGetTimeout + kSlack));
  const std::vector<Reward> before = RewardList();
  const std::string userId = Services().AddAccount("cut.member@orvu.test", "Cut-Pass-1");
  SetCurrentUserId("earlier-user");

  const auto halves = [](const std::string& whole, std::chrono::milliseconds gap) {
    return ScriptedAnswer::Pieces({whole.substr(0, whole.size() / 2), whole.substr(whole.size() / 2)},
                                  gap);
  };
  // The GETs' second halves would come later than their time-out: however
  // long the lossy link takes to carry all four requests before the cut,
  // no GET can have its whole answer by then.
  const auto getHalves = [&](const std::string& whole) { return halves(whole, 2 * kGetTimeout); };
  Services().Script(Service::Passport, "officeuser_login", getHalves("0&" + userId + "&Cut&cut.member@orvu.test&"));
  Services().Script(Service::Reader, "readeruser_getuserinfo", getHalves("{\"code\":0,\"data\":{}}"));
  Services().Script(Service::Pay, "V2/getuserinfo", getHalves("{\"code\":0,\"data\":{}}"));
  Services().Script(Service::Pay, "userfeedback", halves("1", 4000ms));
  const testing::ScratchFolder folder("orvu-link-cut");
  const std::filesystem::path attachment = folder.Path() / "cut.txt";
  std::ofstream(attachment) << "cut";

  const Clock::time_point started = Clock::now();
  NetSDK_Login(u"cut.member@orvu.test", u"Cut-Pass-1");
  NetSDK_GetUserInfo(Wide(userId).c_str());
  NetSDK_GetOfficeUserInfo(Wide(userId).c_str());
  NetSDK_FB_AddAccessory(Wide(attachment.string()).c_str(), false, 1);
  NetSDK_FB_Submit(u"cut", u"cut@orvu.test");
  // Every answer has begun: then the link goes.
  for (const auto& [service, path] : {std::pair{Service::Passport, "officeuser_login"},
                                      {Service::Reader, "readeruser_getuserinfo"},
                                      {Service::Pay, "V2/getuserinfo"},
                                      {Service::Pay, "userfeedback"}}) {
    ASSERT_FALSE(Services().WaitForRequestsTo(service, path, 1, 2 * kGetTimeout).empty()) << path;
  }
  std::this_thread::sleep_for(500ms);
  RunShell(Variable("ORVU_LINK_CUT"));
  const Clock::time_point cut = Clock::now();

  // The three GETs end with their time-outs, counted from their start.
  std::size_t seen = 0;
  std::vector<std::intptr_t> codes;
  for (int i = 0; i < 3; ++i) {
    const auto failed = Host().AwaitMessage(seen, WM_NETSDK_FAILED, -1, kGetTimeout + kSlack);
    if (!failed) break;
    codes.push_back(static_cast<std::intptr_t>(failed->wParam));
  }
  Report("cut-gets-ended", Clock::now() - cut);
  EXPECT_LT(Clock::now() - started, 2 * kGetTimeout + kSlack);
  EXPECT_EQ(codes, (std::vector<std::intptr_t>{28, 28, 28})) << "login, user-info, office-user-info";
  // The upload ends with its own time-out; the submission then goes on.
  RunShell(Variable("ORVU_LINK_MEND"));
  std::size_t fromStart = 0;
  EXPECT_TRUE(Host().AwaitMessage(fromStart, WM_NETSDK_FEEDBACK, 1, 2 * kPostTimeout + kSlack));
  Report("cut-upload-ended", Clock::now() - cut);
  EXPECT_EQ(CurrentUserId(), "earlier-user");
  EXPECT_EQ(RewardList(), before);

  // The reward fetch of a new start-up cut mid-answer: the list stays the
  // earlier one, whole.
  NetSDK_CleanUp();
  Services().Script(Service::Pay, "getRewardVipInfo", getHalves(std::string(400, 'x')));
  Host().Clear();
  InitLibrary();
  ASSERT_FALSE(Services().WaitForRequestsTo(Service::Pay, "getRewardVipInfo", 1, kGetTimeout).empty());
  std::this_thread::sleep_for(500ms);
  RunShell(Variable("ORVU_LINK_CUT"));
  std::size_t from = 0;
  const auto fetched = Host().AwaitMessage(from, WM_NETSDK_FEEDBACK, 2, kGetTimeout + kSlack);
  RunShell(Variable("ORVU_LINK_MEND"));
  EXPECT_TRUE(fetched);
  EXPECT_EQ(RewardList(), before);
}

// The clean-up with transfers in flight takes no longer on a cut link than
// on loopback with the same transfers stalled.
TEST_F(LinkTest, CleanUpOnACutLinkIsAsPromptAsOnLoopback) {
  if (!ImpairedLinkGiven()) GTEST_SKIP() << "no impaired link (scripts/test-impaired-link.sh)";
  Clock::duration took[2] = {};
  for (const bool impaired : {false, true}) {
    UseLink(impaired);
    InitLibrary();
    ASSERT_TRUE(SettleStartup(kGetTimeout + kSlack));
    const std::string userId = Services().AddAccount("clean.member@orvu.test", "Clean-Pass-1");
    for (const auto& [service, path] : {std::pair{Service::Reader, "readeruser_getuserinfo"},
                                        {Service::Pay, "V2/getuserinfo"}}) {
      Services().Script(service, path, ScriptedAnswer::Pieces({"{\"code\":", "0}"}, 20000ms));
    }
    NetSDK_GetUserInfo(Wide(userId).c_str());
    NetSDK_GetOfficeUserInfo(Wide(userId).c_str());
    ASSERT_FALSE(Services().WaitForRequestsTo(Service::Reader, "readeruser_getuserinfo", 1, kGetTimeout).empty());
    ASSERT_FALSE(Services().WaitForRequestsTo(Service::Pay, "V2/getuserinfo", 1, kGetTimeout).empty());
    std::this_thread::sleep_for(1000ms);
    if (impaired) RunShell(Variable("ORVU_LINK_CUT"));
    const Clock::time_point started = Clock::now();
    NetSDK_CleanUp();
    took[impaired ? 1 : 0] = Clock::now() - started;
    Report("clean-up-in-flight", took[impaired ? 1 : 0]);
    if (impaired) RunShell(Variable("ORVU_LINK_MEND"));
    LibraryTest::TearDown();
  }
  EXPECT_LE(took[1], took[0] + 1000ms) << ToMs(took[1]) << " ms against " << ToMs(took[0]) << " ms";
}

// Waits until the silent resolver has been asked for `name`: the transfers
// are then in their name look-up.
bool ResolverAsked(const std::string& name, Clock::duration limit) {
  const Clock::time_point until = Clock::now() + limit;
  while (Clock::now() < until) {
    std::ifstream log(Variable("ORVU_LINK_RESOLVER_LOG"));
    for (std::string line; std::getline(log, line);) {
      if (line.find(name) != std::string::npos) return true;
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// A read and an upload whose services' names wait on a resolver that never
// answers: the clean-up ends the read at once and the upload at the end of
// its grace, long before the look-up's own time-out, and the host hears
// nothing of either. The library's times are not divided here, so that a
// clean-up that waited for the look-up or a time-out shows.
TEST_F(LinkTest, CleanUpEndsTransfersStalledInTheirNameLookUp) {
  if (!SilentResolverGiven()) GTEST_SKIP() << "no silent resolver (scripts/test-impaired-link.sh)";
  const std::string name = Variable("ORVU_LINK_UNRESOLVED_NAME");
  const struct {
    const char* op;
    TransferKind kind;
    std::function<void()> start;
  } rows[] = {
      {"clean-up-in-look-up-read", TransferKind::Read, [] { NetSDK_GetUserInfo(u"1001"); }},
      {"clean-up-in-look-up-write", TransferKind::Write,
       [] { NetSDK_FB_Submit(u"stalled in its look-up", u"lookup@orvu.test"); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.op);
    initLibrary_ = false;
    LibraryTest::SetUp();
    InitLibrary();
    ASSERT_TRUE(SettleStartup(kGetTimeout + kSlack));
    ServiceEndpoints endpoints = Services().Endpoints();
    const auto renamed = [&](const std::string& base) {
      const std::size_t host = base.find("://") + 3;
      return base.substr(0, host) + name + base.substr(base.find(':', host));
    };
    endpoints.readerBase = renamed(endpoints.readerBase);
    endpoints.payBase = renamed(endpoints.payBase);
    OverrideEndpointsForTesting(endpoints);
    std::ofstream(Variable("ORVU_LINK_RESOLVER_LOG"), std::ios::trunc).flush();
    row.start();
    ASSERT_TRUE(ResolverAsked(name, kSlack)) << "the look-up of " << name << " never began";
    std::this_thread::sleep_for(200ms);
    const std::size_t heardBefore = Host().Messages().size();

    const Clock::time_point started = Clock::now();
    NetSDK_CleanUp();
    const Clock::duration took = Clock::now() - started;
    Report(row.op, took);
    const auto grace = row.kind == TransferKind::Write ? CNet_Manager::kWriteGrace : 0ms;
    // Far short of the resolver's own time-out (30 s) and a GET's (15 s).
    EXPECT_GE(took, grace);
    EXPECT_LT(took, grace + 500ms) << ToMs(took) << " ms";
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(Host().Messages().size(), heardBefore) << "a message reached the host after the clean-up";
    LibraryTest::TearDown();
  }
}

}  // namespace
}  // namespace orvu
