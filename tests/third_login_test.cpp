// QQ and WeChat login end to end: NetSDK_Third_Login against the reference
// passport, results read from the test host's window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workers/machine_identity.h"
#include "tests/support/message_text.h"
#include "tests/support/reference_services.h"

namespace orvu::testing {
namespace {

using namespace std::chrono_literals;

constexpr char kAuthorize[] = "officeuser_authorize";
constexpr char kQqLogin[] = "officeuser_qqlogin";
constexpr char kWeixinLogin[] = "officeuser_weixinlogin";

// Copies the bytes unchanged; it is needed because char8_t text does not convert to std::string by
// itself.
std::string Utf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

// The login query the service must receive after the authorize answer
// `answer`: the external-login block, the answer, product, the signature.
std::string ExpectedLoginQuery(const ReferenceServices& services, const std::string& answer) {
  // For the answer "state=k1" the text ends in "&reg_type=1&state=k1&product=4&". The signature is
  // computed over everything up to and including that last "&", then appended, so field order and
  // separators both matter.
  const std::string params = std::string("mid=") + testing::kFixedMachineId + "&os=" + testing::kFixedOsText +
                             "&ver=1.0&ch=12310&reg_type=1&" + answer + "&product=4&";
  return params + services.Sign(params);
}

class ThirdLoginTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test body.
    ASSERT_TRUE(SettleStartup());
  }

  // Everything the host got once `count` messages have arrived and the
  // library's threads have ended, so that nothing more can follow.
  std::vector<RecordedMessage> MessagesWhenFinished(std::size_t count) {
    // The wait comes before the clean-up so that the expected messages get their chance to arrive.
    // The list is read again at the end, so a surplus message shows up in the caller's size check.
    Host().WaitForMessages(count);
    NetSDK_CleanUp();
    return Host().Messages();
  }
};

// Runs three logins in one session and checks for each the request order, authorize first and then
// the login path, along with the message the host receives. The kind is expected in lParam: 0 for
// way 0, and 1 for ways 1 and 7.
TEST_F(ThirdLoginTest, EachWayReachesItsLoginPathAndReportsItsKind) {
  Services().Script(Service::Passport, kQqLogin, ScriptedAnswer::Body("qq page"));
  Services().Script(Service::Passport, kWeixinLogin, ScriptedAnswer::Body("weixin page"));
  struct Case {
    int way;
    const char* path;
    std::intptr_t kind;
    std::u16string text;
  };
  // Every non-zero way is WeChat.
  const Case cases[] = {{0, kQqLogin, 0, u"qq page"},
                        {1, kWeixinLogin, 1, u"weixin page"},
                        {7, kWeixinLogin, 1, u"weixin page"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    // Messages and requests are both cleared, so the counts and indexes below belong to this case
    // alone.
    Host().Clear();
    Services().ClearRequests();
    // The cast lets the table pass 7 as well, which must behave just like 1.
    NetSDK_Third_Login(static_cast<THIRD_LOGIN_WAY>(c.way));
    const std::vector<RecordedMessage> messages = Host().WaitForMessages(1);
    // Stops here if nothing came, since the next lines index the first message.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].number, WM_NETSDK_WEBPAGE);
    EXPECT_EQ(messages[0].lParam, c.kind);
    EXPECT_EQ(messages[0].text, c.text);
    const std::vector<ReceivedRequest> requests = Services().Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, kAuthorize);
    EXPECT_EQ(requests[1].path, c.path);
  }
}

TEST_F(ThirdLoginTest, WholeAnswersShapeTheLoginQueryAndTheHostText) {
  // Both answers come in pieces, the page text split inside a character.
  const std::string page = Utf8(u8"请在浏览器中完成登录");
  // The pieces "sta" and "te=k1" must be joined before the login query is built; using the first
  // piece alone would give a different query and signature.
  Services().Script(Service::Passport, kAuthorize,
                    ScriptedAnswer::Pieces({"sta", "te=k1"}, 50ms), 1);
  // These characters take three bytes each in UTF-8, so cutting after byte 4 leaves one byte of
  // the second character in the first piece. Converting each piece to UTF-16 separately would
  // damage that character.
  Services().Script(Service::Passport, kQqLogin,
                    ScriptedAnswer::Pieces({page.substr(0, 4), page.substr(4)}, 50ms), 1);
  NetSDK_Third_Login(THIRD_LOGIN_QQ);

  const std::vector<RecordedMessage> messages = MessagesWhenFinished(1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].number, WM_NETSDK_WEBPAGE);
  EXPECT_EQ(messages[0].lParam, 0);
  EXPECT_EQ(messages[0].text, u"请在浏览器中完成登录");

  const std::vector<ReceivedRequest> requests = Services().Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The authorize request carries only the machine id and the signature over "mid=...&", unlike
  // the longer login query.
  const std::string authorize = std::string("mid=") + testing::kFixedMachineId + "&";
  EXPECT_EQ(requests[0].rawQuery, authorize + Services().Sign(authorize));
  EXPECT_TRUE(requests[0].SignatureAccepted());
  EXPECT_EQ(requests[1].path, kQqLogin);
  EXPECT_EQ(requests[1].rawQuery, ExpectedLoginQuery(Services(), "state=k1"));
  EXPECT_TRUE(requests[1].SignatureAccepted());
}

// Three logins get the authorize answers in turn: no body, "state=k2", no body. The first login
// therefore sends an empty query, the second sends the query built from k2, and the third repeats
// the second's query exactly. A missing body neither stops the login nor clears what was built
// earlier.
TEST_F(ThirdLoginTest, AuthorizeAnswerWithoutBodyKeepsThePreviousLoginQuery) {
  Services().Script(Service::Passport, kAuthorize, ScriptedAnswer::NoBody(), 1);
  Services().Script(Service::Passport, kAuthorize, ScriptedAnswer::Body("state=k2"), 1);
  Services().Script(Service::Passport, kAuthorize, ScriptedAnswer::NoBody(), 1);
  Services().Script(Service::Passport, kQqLogin, ScriptedAnswer::Body("page"));
  for (std::size_t login = 1; login <= 3; ++login) {
    NetSDK_Third_Login(THIRD_LOGIN_QQ);
    // The host is not cleared between logins, so the expected total grows 1, 2, 3. Waiting each
    // time finishes one login before the next starts, which keeps each scripted authorize answer
    // with its intended login.
    ASSERT_EQ(Host().WaitForMessages(login).size(), login);
  }
  const std::vector<ReceivedRequest> logins = Services().RequestsTo(Service::Passport, kQqLogin);
  ASSERT_EQ(logins.size(), 3u);
  EXPECT_EQ(logins[0].rawQuery, "");  // nothing built yet
  EXPECT_EQ(logins[1].rawQuery, ExpectedLoginQuery(Services(), "state=k2"));
  EXPECT_EQ(logins[2].rawQuery, logins[1].rawQuery);
}

// Checks that each login keeps its own way. If the second call overwrote a shared value while the
// first was waiting, both could go to the WeChat path; one request on each path rules that out.
// The QQ result must also come first, although its authorize answer is the slow one.
TEST_F(ThirdLoginTest, ALaterLoginDoesNotChangeTheWayOfAnEarlierOne) {
  // The first login is still on its authorize answer when the second starts.
  Services().Script(Service::Passport, kAuthorize,
                    ScriptedAnswer::Pieces({"state=", "a"}, 200ms), 1);
  Services().Script(Service::Passport, kQqLogin, ScriptedAnswer::Body("qq"));
  Services().Script(Service::Passport, kWeixinLogin, ScriptedAnswer::Body("weixin"));
  NetSDK_Third_Login(THIRD_LOGIN_QQ);
  NetSDK_Third_Login(THIRD_LOGIN_WEIXIN);

  const std::vector<RecordedMessage> messages = MessagesWhenFinished(2);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].lParam, 0);
  EXPECT_EQ(messages[0].text, u"qq");
  EXPECT_EQ(messages[1].lParam, 1);
  EXPECT_EQ(messages[1].text, u"weixin");
  EXPECT_EQ(Services().RequestsTo(Service::Passport, kQqLogin).size(), 1u);
  EXPECT_EQ(Services().RequestsTo(Service::Passport, kWeixinLogin).size(), 1u);
}

// A login that fails: the messages the host gets, and whether the login
// request went out at all.
struct FailureCase {
  // Also becomes the test's name suffix, so it must be unique and made of characters GoogleTest
  // accepts there.
  const char* name;
  const char* scriptedPath;
  ScriptedAnswer answer;
  // The expected messages in order, in the form Describe gives; its size is also the number of
  // messages to wait for.
  std::vector<std::string> sent;
  std::size_t loginRequests;
};

// GoogleTest finds this overload by argument type and prints the name instead of the object's raw
// bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class ThirdLoginFailureTest : public ThirdLoginTest,
                              public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ThirdLoginFailureTest, EveryTransportFailureEndsWithCodeTwenty) {
  const FailureCase& c = GetParam();
  // Only one path gets the scripted failure, and only once, so each case isolates a single failing
  // step.
  Services().Script(Service::Passport, c.scriptedPath, c.answer, 1);
  NetSDK_Third_Login(THIRD_LOGIN_QQ);
  // The comparison is made after clean-up, so it catches extra messages as well as missing ones.
  EXPECT_EQ(Describe(MessagesWhenFinished(c.sent.size())), c.sent);
  EXPECT_EQ(Services().RequestsTo(Service::Passport, kQqLogin).size(), c.loginRequests);
}

// An HTTP error status gives two messages, the status and then 20: a 404 on authorize yields 404,
// 20 and no login request, while a 500 on login yields 500, 20 after one request. A connection
// dropped inside the body gives 20 alone.
INSTANTIATE_TEST_SUITE_P(
    Failures, ThirdLoginFailureTest,
    ::testing::Values(
        FailureCase{"AuthorizeNotFound", kAuthorize, ScriptedAnswer::Body("missing", 404),
                    {Failed(404), Failed(20)}, 0},
        FailureCase{"LoginServerError", kQqLogin, ScriptedAnswer::Body("broken", 500),
                    {Failed(500), Failed(20)}, 1},
        // A cut-off page never reaches the host, not even in part.
        FailureCase{"LoginDroppedMidBody", kQqLogin, ScriptedAnswer::DropMidBody("<html>"),
                    {Failed(20)}, 1}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace orvu::testing
