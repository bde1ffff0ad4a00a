// Faults on the way to the services and at the host window. One table: for
// every fault and every worker, the messages the host gets and the time by
// which they have all arrived. The library's waits are divided, so that the
// poll period and the 15- and 30-second transfer time-outs of the stall take
// a fraction of a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "workers/machine_identity.h"
#include "codec/text_convert.h"
#include "data/reward_store.h"
#include "net/service_endpoints.h"
#include "orvumember/netsdk.h"
#include "platform/test_control.h"
#include "sdk/manager_lease.h"
#include "workers/current_user.h"
#include "tests/support/local_server.h"
#include "tests/support/loopback_port.h"
#include "tests/support/message_text.h"
#include "tests/support/process_resources.h"
#include "tests/support/reference_services.h"
#include "tests/support/unresolvable.h"

namespace orvu {
namespace {

using namespace std::chrono_literals;
using testing::LocalServer;
using testing::RecordedMessage;
using testing::ScriptedAnswer;
using testing::Service;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

constexpr unsigned kDivisor = 40;
// Only the stall runs its transfers to their time-outs. Every other fault
// ends them on what the services do, which on a slow machine under a
// sanitizer can take longer than a 375 ms time-out: those rows keep the
// time-outs at a few seconds, long enough never to fire first.
constexpr unsigned kAnsweredDivisor = 5;
// Room for scheduling on a loaded machine under a sanitizer, on top of the
// library's own (divided) waits.
constexpr Ms kSlack = 8s;

constexpr Ms Divided(Ms wait, unsigned divisor = kDivisor) { return wait / divisor; }
constexpr Ms kGetTimeout = Divided(15s);
constexpr Ms kPostTimeout = Divided(30s);
constexpr Ms kPollPeriod = Divided(60s);
constexpr Ms kFeedbackPause = Divided(2s);
// Long enough that every transfer gives up first; short enough that the
// services' threads are free again soon.
constexpr Ms kStall = 4 * kPostTimeout;
// The most the library collects of one answer.
constexpr std::size_t kAnswerCap = 1024 * 1024;

using testing::Describe;
using testing::Failed;
using testing::PollFailed;
using testing::WithText;
using testing::Values;
using testing::FeedbackStage;

// --- The workers, each through one operation ---------------------------------

enum class Victim { Account, Third, UserInfo, OfficeUserInfo, Poll, Feedback, Rewards };

struct Path {
  Service service;
  const char* path;
  std::string wholeBody;  // what it answers in the case of a body in many pieces
};

struct VictimInfo {
  const char* name;
  std::vector<Path> paths;  // in request order
  Ms transferTimeout;
  Ms pauseAfter;  // the library's own wait after the transfers
};

constexpr const char* kPollUser = "fault-user";
constexpr const char* kStatusPath = "officeuser_getloginstatus";
const std::string kRewardBody =
    R"({"vipcount":2,"vipinfo":[{"userNickname":"A","vipMeal":"M1"},{"userNickname":"B","vipMeal":"M2"}]})";

VictimInfo Info(Victim victim) {
  switch (victim) {
    case Victim::Account:
      return {"Account", {{Service::Passport, "officeuser_checkEmailReg", "0&1"}}, 15s, 0ms};
    case Victim::Third:
      return {"Third",
              {{Service::Passport, "officeuser_authorize", "state=fault"},
               {Service::Passport, "officeuser_qqlogin", "https://127.0.0.1/qq_page?token=t"}},
              15s,
              0ms};
    case Victim::UserInfo:
      return {"UserInfo",
              {{Service::Reader, "readeruser_getuserinfo",
                R"({"usertype":2,"storagesize":1024,"trafficsize":0,"balance":"12.50"})"}},
              15s,
              0ms};
    case Victim::OfficeUserInfo:
      return {"OfficeUserInfo",
              {{Service::Pay, "V2/getuserinfo", R"({"usertype":1,"expiredate":"2030-01-31"})"}},
              15s,
              0ms};
    case Victim::Poll:
      // "10" whole; a reader that took the pieces one by one would end the
      // watch on the "0".
      return {"Poll", {{Service::Passport, kStatusPath, "10"}}, 15s, 0ms};
    case Victim::Feedback:
      return {"Feedback", {{Service::Pay, "userfeedback", "0"}}, 30s, 2s};
    case Victim::Rewards:
      return {"Rewards", {{Service::Pay, "getRewardVipInfo", kRewardBody}}, 15s, 0ms};
  }
  return {};
}

void StartOperation(Victim victim) {
  switch (victim) {
    case Victim::Account: NetSDK_CheckEmail(u"a@example.test"); break;
    case Victim::Third: NetSDK_Third_Login(THIRD_LOGIN_QQ); break;
    case Victim::UserInfo: NetSDK_GetUserInfo(u"fault-user"); break;
    case Victim::OfficeUserInfo: NetSDK_GetOfficeUserInfo(u"fault-user"); break;
    case Victim::Poll: NetSDK_LoginPoll(u"fault-user"); break;
    case Victim::Feedback: NetSDK_FB_Submit(u"fault feedback", u"a@example.test"); break;
    case Victim::Rewards: break;  // the fetch that NetSDK_Init starts
  }
}

// --- The faults ------------------------------------------------------------------

enum class Fault {
  RefusedConnection,
  UnresolvableHost,
  StallPastTheTimeOut,
  Status500WithBody,
  Status500WithoutBody,
  BodyInManyPieces,
  DroppedMidBody,
  OversizedAnnounced,
  OversizedChunked,
  EndlessAnswer,
  RedirectLoop,
  RedirectToFile,
  UntrustedCertificate,
};

// What the reward fetch leaves of the list seeded before it.
enum class RewardList { Kept, Emptied, Replaced };

struct FaultRow {
  const char* name;
  Fault fault;
  std::vector<std::string> account, third, userInfo, officeUserInfo;
  std::vector<std::string> pollStep;  // what every step of the watch sends while it lasts
  RewardList rewards;
};

void PrintTo(const FaultRow& row, std::ostream* out) { *out << row.name; }
void PrintTo(Victim victim, std::ostream* out) { *out << Info(victim).name; }

// Every transport failure that the services never answer.
FaultRow TransportFailure(const char* name, Fault fault, int code) {
  return {name, fault, {Failed(code)}, {Failed(20)}, {Failed(code)}, {Failed(code)}, {},
          RewardList::Kept};
}

// Feedback and the reward fetch report no failure: their messages are the
// same in every row (the reward list shows what the fetch made of it).
const std::vector<std::string> kFeedbackMessages = {FeedbackStage(0), FeedbackStage(1)};
const std::vector<std::string> kRewardMessages = {FeedbackStage(2)};

const FaultRow kFaults[] = {
    TransportFailure("RefusedConnection", Fault::RefusedConnection, -1),
    TransportFailure("UnresolvableHost", Fault::UnresolvableHost, 6),
    TransportFailure("StallPastTheTimeOut", Fault::StallPastTheTimeOut, 28),
    {"Status500WithBody",
     Fault::Status500WithBody,
     {Failed(500), Failed(-1)},
     {Failed(500), Failed(20)},
     {Failed(500), Failed(-1)},
     {Failed(500), Failed(-1)},
     {PollFailed(500)},
     RewardList::Emptied},
    // A failure whether or not a body came; the reward list has nothing
    // to replace it with.
    {"Status500WithoutBody",
     Fault::Status500WithoutBody,
     {Failed(500), Failed(-1)},
     {Failed(500), Failed(20)},
     {Failed(500), Failed(-1)},
     {Failed(500), Failed(-1)},
     {PollFailed(500)},
     RewardList::Kept},
    {"BodyInManyPieces",
     Fault::BodyInManyPieces,
     {WithText(WM_NETSDK_CHECKEMAIL, "0&1")},
     {WithText(WM_NETSDK_WEBPAGE, "https://127.0.0.1/qq_page?token=t", THIRD_LOGIN_QQ)},
     {WithText(WM_NETSDK_USERINFO, "2<;>1024<;>0<;>12.50<;>")},
     {WithText(WM_NETSDK_OFFICEUSERINFO, "1<;>2030-01-31<;>")},
     {},
     RewardList::Replaced},
    // What came before the drop is never handed on as an answer.
    TransportFailure("DroppedMidBody", Fault::DroppedMidBody, -1),
    // An answer past the 1 MiB cap ends like one dropped mid-body.
    TransportFailure("OversizedAnnounced", Fault::OversizedAnnounced, -1),
    TransportFailure("OversizedChunked", Fault::OversizedChunked, -1),
    TransportFailure("EndlessAnswer", Fault::EndlessAnswer, -1),
    TransportFailure("RedirectLoop", Fault::RedirectLoop, -1),
    TransportFailure("RedirectToFile", Fault::RedirectToFile, -1),
    TransportFailure("UntrustedCertificate", Fault::UntrustedCertificate, -1),
};

const Victim kVictims[] = {Victim::Account,  Victim::Third,    Victim::UserInfo,
                           Victim::OfficeUserInfo, Victim::Poll, Victim::Feedback,
                           Victim::Rewards};

bool ReachesTheServices(Fault fault) {
  switch (fault) {
    case Fault::StallPastTheTimeOut:
    case Fault::Status500WithBody:
    case Fault::Status500WithoutBody:
    case Fault::BodyInManyPieces:
    case Fault::DroppedMidBody:
    case Fault::OversizedAnnounced:
    case Fault::OversizedChunked:
    case Fault::EndlessAnswer:
      return true;
    default:
      return false;
  }
}

unsigned DivisorOf(Fault fault) {
  return fault == Fault::StallPastTheTimeOut ? kDivisor : kAnsweredDivisor;
}

std::vector<std::string> Expected(const FaultRow& row, Victim victim) {
  switch (victim) {
    case Victim::Account: return row.account;
    case Victim::Third: return row.third;
    case Victim::UserInfo: return row.userInfo;
    case Victim::OfficeUserInfo: return row.officeUserInfo;
    case Victim::Poll: return row.pollStep;
    case Victim::Feedback: return kFeedbackMessages;
    case Victim::Rewards: return kRewardMessages;
  }
  return {};
}

// Every transfer of the operation may run to its time-out, then the library's pause.
Ms Bound(const VictimInfo& info, unsigned divisor) {
  return static_cast<long>(info.paths.size()) * Divided(info.transferTimeout, divisor) +
         Divided(info.pauseAfter, divisor) + kSlack;
}

std::vector<std::string> OneByteEach(const std::string& body) {
  std::vector<std::string> pieces;
  for (char c : body) pieces.emplace_back(1, c);
  return pieces;
}

// The three services under two roots ("scheme://host:port/").
ServiceEndpoints EndpointsAt(const std::string& passportRoot, const std::string& otherRoot) {
  return ServiceEndpoints{passportRoot + "passport/", otherRoot + "pay/", otherRoot + "reader/",
                          testing::DevCaPem(), {}};
}

RewardAnswer SeededRewards() { return RewardAnswer{{u"Seed<?>Meal<?>"}, 9}; }

std::pair<int, int> RewardSizes() {
  int count = -1;
  const int items = NetSDK_FB_AwardSize(count);
  return {items, count};
}

class FaultTableTest : public testing::LibraryTest,
                       public ::testing::WithParamInterface<std::tuple<FaultRow, Victim>> {
 protected:
  void SetUp() override {
    divisor_ = DivisorOf(std::get<0>(GetParam()).fault);
    platform::SetTestSwitch(platform::TestSwitch::TimeDivisor, divisor_);
    // The watch's period, whatever the row's time-outs.
    platform::SetTestSwitch(platform::TestSwitch::PeriodDivisor, kDivisor);
    initLibrary_ = false;
    LibraryTest::SetUp();
  }
  void TearDown() override {
    LibraryTest::TearDown();
    server_.reset();  // after the clean-up: no transfer still talks to it
  }

  Ms GetTimeout() const { return Divided(15s, divisor_); }
  // A scripted fault answers the first `times` requests of each path.
  void Arrange(Fault fault, const VictimInfo& info, int times);
  void RunPoll(const FaultRow& row);

  unsigned divisor_ = kDivisor;
  std::unique_ptr<LocalServer> server_;
  std::unique_ptr<testing::LoopbackPort> refusing_;
};

void FaultTableTest::Arrange(Fault fault, const VictimInfo& info, int times) {
  auto scriptEach = [&](auto answerFor) {
    for (const Path& path : info.paths) {
      Services().Script(path.service, path.path, answerFor(path), times);
    }
  };
  auto serve = [&](LocalServer::Scheme scheme, const std::string& location) {
    server_ = std::make_unique<LocalServer>(scheme);
    auto redirect = [location](const httplib::Request& request, httplib::Response& response) {
      response.set_redirect(location.empty() ? "http://" + request.get_header_value("Host") + request.path
                                             : location);
    };
    server_->Server().Get(".*", redirect);
    server_->Server().Post(".*", redirect);
    server_->Start();
    OverrideEndpointsForTesting(EndpointsAt(server_->BaseUrl(), server_->BaseUrl()));
  };

  switch (fault) {
    case Fault::RefusedConnection: {
      refusing_ = std::make_unique<testing::LoopbackPort>(testing::LoopbackPort::Mode::Refusing);
      ASSERT_NE(refusing_->Port(), 0);
      const std::string port = std::to_string(refusing_->Port());
      OverrideEndpointsForTesting(
          EndpointsAt("https://127.0.0.1:" + port + "/", "http://127.0.0.1:" + port + "/"));
      break;
    }
    case Fault::UnresolvableHost:
      OverrideEndpointsForTesting(EndpointsAt(std::string("https://") + testing::kUnresolvableHost + "/",
                                              std::string("http://") + testing::kUnresolvableHost + "/"));
      break;
    case Fault::StallPastTheTimeOut:
      scriptEach([](const Path&) { return ScriptedAnswer::Stall(kStall); });
      break;
    case Fault::Status500WithBody:
      scriptEach([](const Path&) { return ScriptedAnswer::Body("internal error", 500); });
      break;
    case Fault::Status500WithoutBody:
      scriptEach([](const Path&) { return ScriptedAnswer::NoBody(500); });
      break;
    case Fault::BodyInManyPieces:
      scriptEach([](const Path& path) {
        return ScriptedAnswer::Pieces(OneByteEach(path.wholeBody), 2ms);
      });
      break;
    case Fault::DroppedMidBody:
      // Longer than a short answer, and not JSON without its rest.
      scriptEach([](const Path&) {
        return ScriptedAnswer::DropMidBody(R"({"vipcount":3,"vipinfo":[{"userNickname":)");
      });
      break;
    case Fault::OversizedAnnounced:
    case Fault::OversizedChunked:
      // The whole answer, then one byte past the cap.
      scriptEach([fault](const Path& path) {
        return ScriptedAnswer::Oversized(kAnswerCap + 1, fault == Fault::OversizedAnnounced,
                                         path.wholeBody);
      });
      break;
    case Fault::EndlessAnswer:
      scriptEach([](const Path& path) { return ScriptedAnswer::Endless(path.wholeBody); });
      break;
    case Fault::RedirectLoop:
      serve(LocalServer::Scheme::Http, "");  // every address sends back to itself
      break;
    case Fault::RedirectToFile:
      serve(LocalServer::Scheme::Http, "file:///etc/hostname");
      break;
    case Fault::UntrustedCertificate: {
      server_ = std::make_unique<LocalServer>(LocalServer::Scheme::HttpsUntrusted);
      server_->Server().Get(".*", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("0&1", "text/plain");
      });
      server_->Start();
      OverrideEndpointsForTesting(EndpointsAt(server_->BaseUrl(), server_->BaseUrl()));
      break;
    }
  }
}

// The watch goes on through the fault: each step under it sends the row's
// messages; once the fault is gone, the next step finds the session ended.
// A fault at the services meets the first step alone (it is scripted once);
// endpoints that cannot be reached are put back after one period.
void FaultTableTest::RunPoll(const FaultRow& row) {
  NetSDK_LoginPoll(AnsiToWide(kPollUser).c_str());
  if (!ReachesTheServices(row.fault)) {
    std::this_thread::sleep_for(kPollPeriod + kGetTimeout + kPollPeriod / 4);
    OverrideEndpointsForTesting(Services().Endpoints());
  }
  const bool ended = testing::WaitUntil(
      [&] {
        const auto messages = Host().Messages();
        return !messages.empty() && messages.back().number == WM_NETSDK_LOGGED_OUT;
      },
      2 * (kPollPeriod + GetTimeout()) + kSlack);
  const auto cleanUpStart = Clock::now();
  NetSDK_CleanUp();
  EXPECT_LE(Clock::now() - cleanUpStart, GetTimeout() + kSlack);
  if (ReachesTheServices(row.fault)) {
    // One step under the fault, at least one after it.
    EXPECT_GE(Services().RequestsTo(Service::Passport, kStatusPath).size(), 2u);
  }

  std::vector<std::string> messages = Describe(Host().Messages());
  ASSERT_TRUE(ended) << ::testing::PrintToString(messages);
  ASSERT_EQ(messages.back(), Values(WM_NETSDK_LOGGED_OUT, 0, 1));
  messages.pop_back();
  if (row.pollStep.empty()) {
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    return;
  }
  ASSERT_FALSE(messages.empty());
  ASSERT_EQ(messages.size() % row.pollStep.size(), 0u) << ::testing::PrintToString(messages);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i], row.pollStep[i % row.pollStep.size()]);
  }
}

TEST_P(FaultTableTest, HostGetsTheMessagesOfTheFaultInTime) {
  const auto& [row, victim] = GetParam();
  const VictimInfo info = Info(victim);
  Arrange(row.fault, info, victim == Victim::Poll ? 1 : testing::ReferenceServices::kAlways);
  if (HasFatalFailure()) return;
  if (victim == Victim::Rewards) StoreRewardAnswer(SeededRewards());

  auto started = Clock::now();
  InitLibrary();
  if (victim != Victim::Rewards) {
    ASSERT_TRUE(SettleStartup(kSlack));
    if (victim == Victim::Poll) return RunPoll(row);
    started = Clock::now();
    StartOperation(victim);
  }

  const std::vector<std::string> expected = Expected(row, victim);
  const Ms bound = Bound(info, divisor_);
  if (expected.empty()) {
    // Nothing to wait for at the host: wait until the requests went out.
    for (const Path& path : info.paths) {
      EXPECT_EQ(Services().WaitForRequestsTo(path.service, path.path, 1, bound).size(), 1u)
          << path.path;
    }
  } else {
    Host().WaitForMessages(expected.size(), bound);
  }
  const auto arrived = Clock::now() - started;
  const auto cleanUpStart = Clock::now();
  NetSDK_CleanUp();  // waits for every thread, so nothing arrives later
  EXPECT_LE(Clock::now() - cleanUpStart, bound);

  EXPECT_EQ(Describe(Host().Messages()), expected);
  EXPECT_LE(arrived, bound);
  if (row.fault == Fault::StallPastTheTimeOut) {
    // The time-out does not fire early: 15 s for a GET, 30 s for an upload.
    EXPECT_GE(arrived, Divided(info.transferTimeout, divisor_) + Divided(info.pauseAfter, divisor_));
  }
  if (victim == Victim::Rewards) {
    const std::pair<int, int> kept{1, 9}, emptied{0, 9}, replaced{2, 2};
    EXPECT_EQ(RewardSizes(), row.rewards == RewardList::Kept      ? kept
                             : row.rewards == RewardList::Emptied ? emptied
                                                                  : replaced);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTableTest, ::testing::Combine(::testing::ValuesIn(kFaults), ::testing::ValuesIn(kVictims)),
    [](const ::testing::TestParamInfo<std::tuple<FaultRow, Victim>>& param) {
      return std::string(std::get<0>(param.param).name) + "_" + Info(std::get<1>(param.param)).name;
    });

// --- The host window, and the clean-up ---------------------------------------------

class HostFaultTest : public testing::LibraryTest {
 protected:
  // Nothing here stalls: the time-outs (and with them the hung-window
  // threshold) are those of the answered rows, which a slow CPU needs; the
  // watch keeps its short period.
  void SetUp() override {
    platform::SetTestSwitch(platform::TestSwitch::TimeDivisor, kAnsweredDivisor);
    platform::SetTestSwitch(platform::TestSwitch::PeriodDivisor, kDivisor);
    initLibrary_ = false;
    LibraryTest::SetUp();
  }

  // One operation of every worker; the watch of a user whose session lasts.
  void StartEveryWorker() {
    const std::string userId = Services().AddAccount("hosted@example.test", "pw");
    Services().StartSession(userId, testing::kFixedMachineId);
    NetSDK_CheckEmail(u"hosted@example.test");
    NetSDK_Third_Login(THIRD_LOGIN_QQ);
    NetSDK_GetUserInfo(AnsiToWide(userId).c_str());
    NetSDK_GetOfficeUserInfo(AnsiToWide(userId).c_str());
    NetSDK_Pay(u"1");
    NetSDK_FB_Submit(u"hosted feedback", u"hosted@example.test");
    NetSDK_LoginPoll(AnsiToWide(userId).c_str());
  }
  // The requests of StartEveryWorker have arrived (the watch's after one period).
  void WaitForEveryRequest() {
    const std::pair<Service, const char*> paths[] = {
        {Service::Passport, "officeuser_checkEmailReg"}, {Service::Passport, "officeuser_qqlogin"},
        {Service::Reader, "readeruser_getuserinfo"},     {Service::Pay, "V2/getuserinfo"},
        {Service::Pay, "userfeedback"},                   {Service::Passport, kStatusPath}};
    for (const auto& [service, path] : paths) {
      EXPECT_EQ(Services().WaitForRequestsTo(service, path, 1, kPollPeriod + kSlack).size(), 1u)
          << path;
    }
  }
};

TEST_F(HostFaultTest, MissingHostWindowLosesEveryMessageAndNothingWaits) {
  static NetChar kNoWindow[] = u"No window has this title";
  NetSDK_Init(kNoWindow);
  SetCurrentUserId("leaving-user");
  StartEveryWorker();
  WaitForEveryRequest();
  EXPECT_EQ(Services().WaitForRequestsTo(Service::Pay, "getRewardVipInfo", 1).size(), 1u);
  NetSDK_Signout(u"leaving-user");
  EXPECT_EQ(Services().WaitForRequestsTo(Service::Passport, "officeuser_logout", 1).size(), 1u);

  const auto cleanUpStart = Clock::now();
  NetSDK_CleanUp();
  EXPECT_LE(Clock::now() - cleanUpStart, kPostTimeout + kFeedbackPause + kSlack);
  EXPECT_TRUE(Host().Messages().empty());
  // The logout took effect though nobody heard of it.
  EXPECT_EQ(CurrentUserId(), "");
}

TEST_F(HostFaultTest, HungHostWindowLosesItsMessagesAndHoldsNothingUp) {
  InitLibrary();
  ASSERT_TRUE(SettleStartup(kSlack));
  constexpr Ms kFrozen = 6s;
  const auto frozenAt = Clock::now();
  Host().Freeze(kFrozen);
  // The window thread stops pumping within one pump wait and counts as hung
  // after the (divided) threshold.
  std::this_thread::sleep_for(Divided(5s, kAnsweredDivisor) + 100ms);
  StartEveryWorker();
  WaitForEveryRequest();

  // Every worker gives its messages up after the threshold: the clean-up is
  // over long before the host pumps again.
  NetSDK_CleanUp();
  EXPECT_LT(Clock::now() - frozenAt, kFrozen);
  // Once the host pumps again, a fence is delivered after anything that was
  // still on its way to the window.
  while (!Host().SendFence()) std::this_thread::sleep_for(20ms);
  EXPECT_GE(Clock::now() - frozenAt, kFrozen);
  EXPECT_TRUE(Host().BeforeFence().empty())
      << ::testing::PrintToString(Describe(Host().BeforeFence()));

  // The lost messages do not arrive late; new ones do.
  InitLibrary();
  ASSERT_TRUE(SettleStartup(kSlack));
  NetSDK_CheckEmail(u"hosted@example.test");
  EXPECT_EQ(Describe(Host().WaitForMessages(1)),
            (std::vector<std::string>{WithText(WM_NETSDK_CHECKEMAIL, "0&1")}));
}

TEST_F(HostFaultTest, CleanUpWithEveryWorkerInFlightEndsEveryOperationWithinTheGrace) {
  // The first operations must still be on their transfers when the clean-up
  // begins, the first step of the watch included: longer time-outs here,
  // and a short period for the watch only.
  constexpr unsigned kInFlightDivisor = 6;
  constexpr Ms kGet = 15000ms / kInFlightDivisor;
  constexpr Ms kPost = 30000ms / kInFlightDivisor;
  constexpr Ms kGrace = CNet_Manager::kWriteGrace / kInFlightDivisor;
  platform::SetTestSwitch(platform::TestSwitch::TimeDivisor, kInFlightDivisor);
  platform::SetTestSwitch(platform::TestSwitch::PeriodDivisor, 600);  // a watch period of 100 ms
  const std::pair<Service, const char*> stalled[] = {
      {Service::Passport, "officeuser_checkEmailReg"}, {Service::Passport, "officeuser_authorize"},
      {Service::Reader, "readeruser_getuserinfo"},     {Service::Pay, "V2/getuserinfo"},
      {Service::Pay, "userfeedback"},                   {Service::Passport, kStatusPath},
      {Service::Pay, "getRewardVipInfo"}};
  for (const auto& [service, path] : stalled) {
    Services().Script(service, path, ScriptedAnswer::Stall(kPost + 1s));
  }
  const testing::ProcessResources before = testing::QuietResources();
  const auto started = Clock::now();
  InitLibrary();  // the reward fetch stalls
  NetSDK_LoginPoll(u"in-flight");
  // Two of each, so that one runs and one waits behind it.
  for (int i = 0; i < 2; ++i) {
    NetSDK_CheckEmail(u"a@example.test");
    NetSDK_Third_Login(THIRD_LOGIN_QQ);
    NetSDK_GetUserInfo(u"in-flight");
    NetSDK_GetOfficeUserInfo(u"in-flight");
    NetSDK_Pay(u"1");
    NetSDK_FB_Submit(u"in flight", u"a@example.test");
  }
  for (const auto& [service, path] : stalled) {
    ASSERT_EQ(Services().WaitForRequestsTo(service, path, 1, kGet).size(), 1u) << path;
  }
  ASSERT_LT(Clock::now() - started, kGet) << "too slow to catch the operations in flight";

  const auto cleanUpStart = Clock::now();
  NetSDK_CleanUp();
  // The reads end at once, the upload at the end of its grace; nothing
  // waits for a time-out.
  EXPECT_LT(Clock::now() - cleanUpStart, kGrace + (kGet - kGrace) / 2);

  // What was heard before the clean-up is all: the start of the
  // submission and the payment addresses. The operations still waiting are
  // dropped, and those ended by the clean-up send nothing.
  std::vector<std::string> messages = Describe(Host().Messages());
  const std::string payPage =
      WithText(WM_NETSDK_WEBPAGE, Services().BaseUrl(Service::Pay) + "gotopay_V2?userInfo=", 2);
  for (std::string& message : messages) {
    const std::string prefix = payPage.substr(0, payPage.size() - 3);  // up to the closing quote
    if (message.rfind(prefix, 0) == 0) message = "payment page";
  }
  std::sort(messages.begin(), messages.end());
  std::vector<std::string> expected = {FeedbackStage(0), "payment page", "payment page"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(messages, expected);
  for (const auto& [service, path] : stalled) {
    if (std::string(path) == kStatusPath) continue;  // a watch, not a queue
    EXPECT_EQ(Services().RequestsTo(service, path).size(), 1u) << path;
  }

  // No thread and no connection of the library is left (the services let
  // go of theirs when their stalls end).
  const testing::ProcessResources after = testing::SettledResources(before, kPost + 5s);
  EXPECT_LE(after.threads, before.threads);
  EXPECT_LE(after.openFds, before.openFds);
}

// --- Each worker's clean-up --------------------------------------------------------

// One worker's operation is on its way when NetSDK_CleanUp begins, others
// of the worker wait behind it: the clean-up drops the waiting ones, ends
// the running one (a read at once, a write at the end of its grace) and
// the host hears nothing of either. The library's own times are not
// divided here, so that a clean-up that waited for a time-out shows.
struct CleanUpRow {
  const char* name;
  Service service;
  const char* path;             // the running operation's transfer
  std::function<void()> start;  // the running operation, then those that wait behind it
  std::vector<std::string> requests;  // the paths that were asked, the start-up's reward fetch apart
  bool write = false;           // the running operation is a write: it has the grace
  bool duringStartUp = false;   // the running operation is the start-up's reward fetch
};

void PrintTo(const CleanUpRow& row, std::ostream* out) { *out << row.name; }

const CleanUpRow kCleanUpRows[] = {
    {"AccountRead", Service::Passport, "officeuser_loginkey",
     [] {
       NetSDK_Login(u"u@example.test", u"pw");
       NetSDK_CheckEmail(u"v@example.test");
       NetSDK_GetAuth(u"w@example.test");
     },
     {"officeuser_loginkey"}},
    {"AccountWrite", Service::Passport, "officeuser_logout",
     [] {
       NetSDK_Signout(u"1001");
       NetSDK_CheckEmail(u"v@example.test");
     },
     {"officeuser_logout"}, true},
    {"Third", Service::Passport, "officeuser_authorize",
     [] {
       NetSDK_Third_Login(THIRD_LOGIN_QQ);
       NetSDK_Third_Login(THIRD_LOGIN_WEIXIN);
     },
     {"officeuser_authorize"}},
    {"UserInfo", Service::Reader, "readeruser_getuserinfo",
     [] {
       NetSDK_GetUserInfo(u"1001");
       NetSDK_GetUserInfo(u"1002");
     },
     {"readeruser_getuserinfo"}},
    {"OfficeUserInfo", Service::Pay, "V2/getuserinfo",
     [] {
       NetSDK_GetOfficeUserInfo(u"1001");
       NetSDK_GetOfficeUserInfo(u"1002");
     },
     {"V2/getuserinfo"}},
    {"Poll", Service::Passport, kStatusPath, [] { NetSDK_LoginPoll(u"u5"); }, {kStatusPath}},
    {"Feedback", Service::Pay, "userfeedback",
     [] {
       NetSDK_FB_Submit(u"running", u"c");
       NetSDK_FB_Submit(u"waiting", u"c");
     },
     {"userfeedback"}, true},
    // Ended mid-answer, the fetch leaves the list as it was.
    {"Rewards", Service::Pay, "getRewardVipInfo", [] {}, {"getRewardVipInfo"}, false, true},
};

class CleanUpTableTest : public testing::LibraryTest,
                         public ::testing::WithParamInterface<CleanUpRow> {
 protected:
  void SetUp() override {
    platform::SetTestSwitch(platform::TestSwitch::PeriodDivisor, 600);  // a watch period of 100 ms
    initLibrary_ = false;
    LibraryTest::SetUp();
  }
};

TEST_P(CleanUpTableTest, TheRunningOperationEndsWithinItsGraceUnheardAndTheWaitingOnesAreDropped) {
  const CleanUpRow& row = GetParam();
  // The answer starts, then stalls past every time-out.
  Services().Script(row.service, row.path,
                    ScriptedAnswer::Pieces({R"({"vipcount":2,)", "}"}, 60s), 1);
  if (row.duringStartUp) StoreRewardAnswer(RewardAnswer{{}, 0});
  InitLibrary();
  if (!row.duringStartUp) {
    ASSERT_TRUE(SettleStartup(kSlack));
  }
  row.start();
  ASSERT_EQ(Services().WaitForRequestsTo(row.service, row.path, 1, kSlack).size(), 1u);
  // The feedback's start was heard before the clean-up; nothing after it.
  if (std::string(row.name) == "Feedback") {
    ASSERT_EQ(Host().WaitForMessages(1).size(), 1u);
  }
  const std::size_t heardBefore = Host().Messages().size();
  const Ms grace = row.write ? CNet_Manager::kWriteGrace : 0ms;

  const auto cleanUpStart = Clock::now();
  NetSDK_CleanUp();
  const auto took = Clock::now() - cleanUpStart;
  EXPECT_GE(took, grace);
  // Long before the 15-second time-out of a GET, or the 30 of an upload.
  EXPECT_LT(took, grace + 5s);

  EXPECT_EQ(Host().Messages().size(), heardBefore);
  std::vector<std::string> paths;
  for (const testing::ReceivedRequest& request : Services().Requests()) paths.push_back(request.path);
  EXPECT_EQ(paths, row.requests);
  if (row.duringStartUp) {
    EXPECT_EQ(RewardSizes(), (std::pair<int, int>{0, 0}));
  }
}

INSTANTIATE_TEST_SUITE_P(Workers, CleanUpTableTest, ::testing::ValuesIn(kCleanUpRows),
                         [](const ::testing::TestParamInfo<CleanUpRow>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace orvu
