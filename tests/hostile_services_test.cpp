// Services and network paths that answer with hostile data: answers past
// the size cap, redirects that would lower the scheme or take an upload to
// another origin, user identifiers that are too long or hold control
// bytes, and answers with a zero byte inside.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "codec/text_convert.h"
#include "orvumember/netsdk.h"
#include "platform/test_control.h"
#include "workers/current_user.h"
#include "tests/support/local_server.h"
#include "tests/support/process_resources.h"
#include "tests/support/reference_services.h"

namespace orvu {
namespace {

using namespace std::chrono_literals;
using testing::LocalServer;
using testing::RecordedMessage;
using testing::ReceivedRequest;
using testing::ScriptedAnswer;
using testing::Service;

constexpr std::size_t kAnswerCap = 1024 * 1024;
constexpr char kLoginKey[] = "officeuser_loginkey";
constexpr char kLogin[] = "officeuser_login";
constexpr char kCheckEmail[] = "officeuser_checkEmailReg";

class HostileServicesTest : public testing::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    ASSERT_TRUE(SettleStartup());
    SetCurrentUserId("before");
  }

  // At least `count` messages, or a fatal failure.
  std::vector<RecordedMessage> WaitForMessages(std::size_t count) {
    std::vector<RecordedMessage> messages = Host().WaitForMessages(count);
    if (messages.size() < count) {
      ADD_FAILURE() << "only " << messages.size() << " of " << count << " messages";
      messages.resize(count);  // empty records fail the checks that follow
    }
    return messages;
  }
  void Script(const char* path, ScriptedAnswer answer, int times = 1) {
    Services().Script(Service::Passport, path, std::move(answer), times);
  }
};

TEST_F(HostileServicesTest, AnAnswerOfExactlyTheCapIsTakenWhole) {
  for (const bool announced : {true, false}) {
    SCOPED_TRACE(announced ? "announced" : "chunked");
    Host().Clear();
    Script(kCheckEmail, ScriptedAnswer::Oversized(kAnswerCap, announced, "0&1"));
    NetSDK_CheckEmail(u"a@example.test");
    const std::vector<RecordedMessage> messages = WaitForMessages(1);
    ASSERT_EQ(messages[0].number, WM_NETSDK_CHECKEMAIL);
    EXPECT_EQ(messages[0].text.size(), kAnswerCap);
    EXPECT_EQ(messages[0].text.substr(0, 4), u"0&1x");
  }
}

// Memory for one answer stays near the cap, however long the answer is.
// The bound is generous (sanitizers keep freed memory for a while); an
// answer collected whole would exceed it a few times over.
TEST_F(HostileServicesTest, PeakMemoryStaysNearTheCapWhateverTheAnswerSize) {
  constexpr std::size_t kHuge = 100u * 1024 * 1024;
  constexpr std::size_t kBoundKb = 48 * 1024;
  struct Kind {
    const char* name;
    Service service;
    const char* path;
    void (*start)();
  };
  const Kind kinds[] = {
      {"e-mail check", Service::Passport, kCheckEmail, [] { NetSDK_CheckEmail(u"a@example.test"); }},
      {"user record", Service::Reader, "readeruser_getuserinfo", [] { NetSDK_GetUserInfo(u"u1"); }},
      {"login", Service::Passport, kLogin, [] { NetSDK_Login(u"a@example.test", u"pw"); }},
  };
  const struct {
    const char* name;
    ScriptedAnswer answer;
  } answers[] = {
      {"announced", ScriptedAnswer::Oversized(kHuge, true, "0&12")},
      {"chunked", ScriptedAnswer::Oversized(kHuge, false, "0&12")},
      {"endless", ScriptedAnswer::Endless("0&12")},
  };
  std::size_t worstKb = 0;
  for (const Kind& kind : kinds) {
    for (const auto& answer : answers) {
      SCOPED_TRACE(std::string(kind.name) + ", " + answer.name);
      Host().Clear();
      Services().Script(kind.service, kind.path, answer.answer, 1);
      const std::size_t before = testing::CurrentResources().residentKb;
      testing::ResetPeakResident();
      kind.start();
      const std::vector<RecordedMessage> messages = WaitForMessages(1);
      const std::size_t growthKb = testing::PeakResidentKb() - before;
      worstKb = std::max(worstKb, growthKb);
      std::printf("peak growth, %s, %s: %zu kB\n", kind.name, answer.name, growthKb);
      EXPECT_LE(growthKb, kBoundKb);
      // As for a connection dropped mid-answer.
      ASSERT_EQ(messages[0].number, WM_NETSDK_FAILED);
      EXPECT_EQ(static_cast<std::intptr_t>(messages[0].wParam), -1);
      EXPECT_EQ(CurrentUserId(), "before");
    }
  }
  RecordProperty("worst_peak_growth_kb", static_cast<int>(worstKb));
}

TEST_F(HostileServicesTest, AnHttpsRequestFollowsOnlyHttpsRedirects) {
  const std::string passport = Services().BaseUrl(Service::Passport);
  const std::string pay = Services().BaseUrl(Service::Pay);
  // https to https is followed.
  Script(kCheckEmail, ScriptedAnswer::Redirect(passport + "moved?x=1"));
  Services().Script(Service::Passport, "moved", ScriptedAnswer::Body("0&1"), 1);
  NetSDK_CheckEmail(u"a@example.test");
  std::vector<RecordedMessage> messages = WaitForMessages(1);
  EXPECT_EQ(messages[0].number, WM_NETSDK_CHECKEMAIL);
  EXPECT_EQ(messages[0].text, u"0&1");

  // A login whose key request is sent to http: nothing goes there.
  for (const int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    Host().Clear();
    Script(kLoginKey, ScriptedAnswer::Redirect(pay + "steal", status));
    NetSDK_Login(u"a@example.test", u"secret");
    messages = WaitForMessages(1);
    EXPECT_EQ(messages[0].number, WM_NETSDK_FAILED);
    EXPECT_EQ(static_cast<std::intptr_t>(messages[0].wParam), -1);
  }
  EXPECT_TRUE(Services().RequestsTo(Service::Pay, "steal").empty());
  EXPECT_TRUE(Services().RequestsTo(Service::Passport, kLogin).empty());
  EXPECT_EQ(CurrentUserId(), "before");
}

// Feedback pauses 2 s after its uploads; divided here.
class HostileUploadTest : public HostileServicesTest {
 protected:
  void SetUp() override {
    platform::SetTestSwitch(platform::TestSwitch::TimeDivisor, 10);
    HostileServicesTest::SetUp();
  }
};

TEST_F(HostileUploadTest, AnUploadIsNeverRedirectedToAnotherOrigin) {
  std::atomic<int> elsewhere{0};
  LocalServer other;
  other.Server().Post(".*", [&](const httplib::Request&, httplib::Response& response) {
    ++elsewhere;
    response.set_content("0", "text/plain");
  });
  other.Start();
  const std::string pay = Services().BaseUrl(Service::Pay);
  const std::string destinations[] = {
      other.BaseUrl() + "userfeedback",                                  // another port
      "http://localhost:" + std::to_string(other.Port()) + "/userfeedback",  // another host
      // White space libcurl skips before the value, as it reads the target.
      "\v" + other.BaseUrl() + "userfeedback",
  };
  for (const std::string& destination : destinations) {
    SCOPED_TRACE(destination);
    Host().Clear();
    Services().Script(Service::Pay, "userfeedback", ScriptedAnswer::Redirect(destination), 1);
    NetSDK_FB_Submit(u"private text", u"a@example.test");
    const std::vector<RecordedMessage> messages = WaitForMessages(2);
    EXPECT_EQ(messages[0].lParam, 0);
    EXPECT_EQ(messages[1].lParam, 1);
  }
  EXPECT_EQ(elsewhere.load(), 0);
  EXPECT_TRUE(Services().Feedback().empty());

  // Within its own origin the upload follows, body and all.
  Host().Clear();
  Services().Script(Service::Pay, "userfeedback", ScriptedAnswer::Redirect(pay + "userfeedback"), 1);
  NetSDK_FB_Submit(u"kept text", u"a@example.test");
  WaitForMessages(2);
  ASSERT_EQ(Services().Feedback().size(), 1u);
}

TEST_F(HostileServicesTest, ALoginAnswerWithAnUnacceptableUserIdLeavesTheCurrentUser) {
  const std::string longest(64, '7');
  const struct {
    std::string userId;
    bool taken;
  } cases[] = {
      {longest, true},
      {longest + "7", false},
      {"12\x01" "34", false},
      {"12\t34", false},
      {"12\x7F", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.userId);
    Host().Clear();
    SetCurrentUserId("before");
    Script(kLoginKey, ScriptedAnswer::Body("log_key=K"));
    Script(kLogin, ScriptedAnswer::Body("0&" + c.userId + "&nick"));
    NetSDK_Login(u"a@example.test", u"pw");
    const std::vector<RecordedMessage> messages = WaitForMessages(1);
    ASSERT_EQ(messages[0].number, WM_NETSDK_LOGIN);
    // The host gets the answer either way.
    EXPECT_EQ(messages[0].text, Utf8ToWide("0&" + c.userId + "&nick&a@example.test"));
    EXPECT_EQ(CurrentUserId(), c.taken ? c.userId : "before");
  }
}

TEST_F(HostileServicesTest, AnAnswerEndsAtItsFirstZeroByteEverywhere) {
  // What the host sees, what becomes the current user ...
  Script(kLoginKey, ScriptedAnswer::Pieces({std::string("log_key=K\0junk", 14), "&more"}, 5ms));
  Script(kLogin, ScriptedAnswer::Pieces({std::string("0&12\0", 5), "34&tail"}, 5ms));
  NetSDK_Login(u"a@example.test", u"pw");
  const std::vector<RecordedMessage> messages = WaitForMessages(1);
  EXPECT_EQ(messages[0].text, u"0&12&a@example.test");
  EXPECT_EQ(CurrentUserId(), "12");
  // ... and what the next query carries and signs.
  const std::vector<ReceivedRequest> logins = Services().RequestsTo(Service::Passport, kLogin);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_NE(logins[0].rawQuery.find("&log_key=K&product=4&"), std::string::npos) << logins[0].rawQuery;
  EXPECT_EQ(logins[0].rawQuery.find("junk"), std::string::npos);
  EXPECT_TRUE(logins[0].SignatureAccepted());
}

}  // namespace
}  // namespace orvu
