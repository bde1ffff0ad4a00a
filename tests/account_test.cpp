// The account exports end to end: the host's messages and the exact bytes
// that the reference passport service received.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "codec/crypto.h"
#include "codec/text_convert.h"
#include "net/service_endpoints.h"
#include "orvumember/netsdk.h"
#include "platform/code_pages.h"
#include "platform/test_control.h"
#include "sdk/manager_lease.h"
#include "workers/current_user.h"
#include "tests/support/passport_expectations.h"
#include "tests/support/process_resources.h"
#include "tests/support/reference_services.h"
#include "tests/support/unresolvable.h"

namespace orvu {
namespace {

using namespace std::chrono_literals;
using testing::Numbers;
using testing::Paths;
using testing::RecordedMessage;
using testing::ReceivedRequest;
using testing::ScriptedAnswer;
using testing::Service;

// Passport paths. A login or a registration is two requests, the first for a key and the second
// carrying the answer to it, so the tests script and compare these paths in pairs.
constexpr const char* kLoginKey = "officeuser_loginkey";
constexpr const char* kLogin = "officeuser_login";
constexpr const char* kRegKey = "officeuser_regkey";
constexpr const char* kReg = "officeuser_reg";

// The MD5 hex of the passwords the tests type (`printf secret | openssl md5`).
const std::string kSecretHash = "5ebe2294ecd0e0f08eab7690d2a6ee69";
const std::string kPwHash = "8fe4c11451281c094a6578e6ddbf5eed";
const std::string kNewpwHash = "28bd50f63f5e0fd66b39fff897dbc818";
const std::string kFreshHash = "76010858c8362d7302ef5f9436aa6639";

class AccountTest : public testing::LibraryTest {
 protected:
  void SetUp() override {
    // Set before the base set-up, so that texts are converted as UTF-8 from the start, whatever
    // code page the machine uses. Tests of another code page switch to it themselves.
    platform::SetTestSwitch(platform::TestSwitch::AnsiCodePage, platform::kCodePageUtf8);
    LibraryTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so no test starts counting
    // messages while the start-up is unsettled.
    ASSERT_TRUE(SettleStartup());
  }

  std::string Signed(const std::string& params) { return testing::SignedQuery(Services(), params); }

  void ScriptPassport(const std::string& path, ScriptedAnswer answer) {
    Services().Script(Service::Passport, path, std::move(answer), 1);
  }

  // Asks for at least `count` messages, not exactly that many. Tests that must rule out an extra
  // message use MessagesAfterFence.
  std::vector<RecordedMessage> WaitForMessages(std::size_t count) {
    std::vector<RecordedMessage> messages = Host().WaitForMessages(count);
    EXPECT_GE(messages.size(), count);
    return messages;
  }

  // Runs an e-mail check after everything queued so far and waits for its
  // message: once it has arrived, every earlier operation has reported.
  std::vector<RecordedMessage> MessagesAfterFence(std::size_t earlier) {
    NetSDK_CheckEmail(u"fence@example.test");
    std::vector<RecordedMessage> messages = WaitForMessages(earlier + 1);
    // If an earlier operation reported more often than expected, the last message may be its extra
    // one instead of the fence's, and this check says so.
    EXPECT_EQ(messages.back().number, WM_NETSDK_CHECKEMAIL);
    // The fence's own message is removed, so callers compare just what their operations caused.
    // Its request stays in the service's record, and callers have to allow for it.
    messages.pop_back();
    return messages;
  }
};

// Scripts no answers, so the reference service does the work itself: it stores the account at
// registration and checks it at login.
TEST_F(AccountTest, RegistrationAndLoginRoundTripWithTheService) {
  NetSDK_Register(u"new@example.test", u"secret", u"Nick");
  std::vector<RecordedMessage> messages = WaitForMessages(1);
  ASSERT_EQ(messages[0].number, WM_NETSDK_REGISTER);
  EXPECT_EQ(messages[0].lParam, 0);
  const std::optional<testing::Account> account = Services().FindAccount("new@example.test");
  ASSERT_TRUE(account.has_value());
  // The service is given the MD5 hex of the password, not the password as typed.
  EXPECT_EQ(account->passwordHash, kSecretHash);
  EXPECT_EQ(account->nickname, "Nick");
  EXPECT_EQ(messages[0].text.substr(0, 2), u"0&");
  EXPECT_TRUE(messages[0].text.ends_with(u"&new@example.test"));

  Host().Clear();
  NetSDK_Login(u"new@example.test", u"secret");
  messages = WaitForMessages(1);
  ASSERT_EQ(messages[0].number, WM_NETSDK_LOGIN);
  // The length covers "0&", the id and the '&' behind it: for the id 10001 that is 5 + 3 = 8
  // characters, "0&10001&". What follows is left open except for the address at the end.
  EXPECT_EQ(messages[0].text.substr(0, account->userId.size() + 3),
            u"0&" + AnsiToWide(account->userId) + u"&");
  EXPECT_TRUE(messages[0].text.ends_with(u"&new@example.test"));
  EXPECT_EQ(CurrentUserId(), account->userId);
  for (const ReceivedRequest& request : Services().Requests()) {
    EXPECT_TRUE(request.SignatureAccepted()) << request.path;
  }
}

// The host's text is the service's answer with '&' and the address added, and the second field of
// a successful answer, u42, becomes the current user.
TEST_F(AccountTest, LoginSendsTheKeyRequestThenTheKeyAnswerInTheLoginQuery) {
  ScriptPassport(kLoginKey, ScriptedAnswer::Body("log_key=K123"));
  ScriptPassport(kLogin, ScriptedAnswer::Body("0&u42&Nick"));
  NetSDK_Login(u"a@example.test", u"secret");

  const std::vector<RecordedMessage> messages = WaitForMessages(1);
  EXPECT_EQ(messages[0].number, WM_NETSDK_LOGIN);
  EXPECT_EQ(messages[0].text, u"0&u42&Nick&a@example.test");
  EXPECT_EQ(CurrentUserId(), "u42");

  const std::vector<ReceivedRequest> requests = Services().Requests();
  ASSERT_EQ(Paths(requests), (std::vector<std::string>{kLoginKey, kLogin}));
  EXPECT_EQ(requests[0].rawQuery, Signed(testing::KeyParams("a@example.test")));
  // Compared as one string, so the order of the parameters counts as well as their values. The key
  // answer "log_key=K123" stands in the query as received.
  EXPECT_EQ(requests[1].rawQuery,
            Signed(testing::CommonAccountBlock("a@example.test") + "log_type=1&password=" +
                   kSecretHash + "&log_key=K123&product=4&"));
}

// The first field decides: "0" sets the current user from the second field, and another value
// leaves the user alone.
TEST_F(AccountTest, LoginAnswersDecideTheCurrentUser) {
  struct Case {
    std::string answer;
    std::u16string text;
    std::string userAfter;
  };
  // The rows build on one another, because the current user is not reset between them: the refused
  // login expects u2, which the row before it set. Reordering them changes the expected users.
  const std::vector<Case> cases = {
      {"0&u1&more", u"0&u1&more&b@example.test", "u1"},
      {"0&u2", u"0&u2&b@example.test", "u2"},  // a second login replaces the first user
      {"1&wrong password", u"1&wrong password&b@example.test", "u2"},
      {"0", u"0&b@example.test", ""},  // no second field: no user id
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // Drops the previous round's message, so that messages[0] belongs to this login.
    Host().Clear();
    ScriptPassport(kLoginKey, ScriptedAnswer::Body("log_key=K"));
    ScriptPassport(kLogin, ScriptedAnswer::Body(c.answer));
    NetSDK_Login(u"b@example.test", u"pw");
    const std::vector<RecordedMessage> messages = WaitForMessages(1);
    EXPECT_EQ(messages[0].text, c.text);
    EXPECT_EQ(CurrentUserId(), c.userAfter);
  }
}

// The key answer is put into the second query without being interpreted: "-3&bad-mid" ends up
// between the password and the product, and it is the second answer that the host hears about.
TEST_F(AccountTest, RegistrationQueryCarriesTheKeyAnswerEvenWhenItIsAnErrorText) {
  ScriptPassport(kRegKey, ScriptedAnswer::Body("-3&bad-mid"));
  ScriptPassport(kReg, ScriptedAnswer::Body("-5&invalid key"));
  NetSDK_Register(u"c@example.test", u"pw", u"");

  const std::vector<RecordedMessage> messages = WaitForMessages(1);
  EXPECT_EQ(messages[0].number, WM_NETSDK_REGISTER);
  EXPECT_EQ(messages[0].text, u"-5&invalid key&c@example.test");
  const std::vector<ReceivedRequest> requests = Services().Requests();
  ASSERT_EQ(Paths(requests), (std::vector<std::string>{kRegKey, kReg}));
  // An empty nickname is still sent, with an empty value.
  EXPECT_EQ(requests[1].rawQuery,
            Signed(testing::CommonAccountBlock("c@example.test") + "reg_type=1&password=" +
                   kPwHash + "&-3&bad-mid&product=4&nickname=&"));
}

// An answer without a body is not a failure here: the second request still goes out and the host
// gets the ordinary login message.
TEST_F(AccountTest, KeyAnswerWithoutBodySendsTheKeyQueryAgain) {
  ScriptPassport(kLoginKey, ScriptedAnswer::NoBody());
  ScriptPassport(kLogin, ScriptedAnswer::Body("2&no key"));
  NetSDK_Login(u"d@example.test", u"pw");

  const std::vector<RecordedMessage> messages = WaitForMessages(1);
  EXPECT_EQ(messages[0].number, WM_NETSDK_LOGIN);
  EXPECT_EQ(messages[0].text, u"2&no key&d@example.test");
  const std::vector<ReceivedRequest> requests = Services().Requests();
  ASSERT_EQ(Paths(requests), (std::vector<std::string>{kLoginKey, kLogin}));
  // With no key answer to build on, the login path receives the key request's query unchanged, not
  // a login query without a key.
  EXPECT_EQ(requests[1].rawQuery, requests[0].rawQuery);
}

// The cuts fall inside a name and after a field: "log_" and "key=K9" must be joined before the key
// is used, and "0&u7" alone would already look like a finished answer. Handling the first piece by
// itself would give a wrong key or a shorter text.
TEST_F(AccountTest, AnswersInSeveralPiecesAreHandledWhole) {
  ScriptPassport(kLoginKey, ScriptedAnswer::Pieces({"log_", "key=K9"}, 50ms));
  ScriptPassport(kLogin, ScriptedAnswer::Pieces({"0&u7", "&x"}, 50ms));
  NetSDK_Login(u"e@example.test", u"pw");

  const std::vector<RecordedMessage> messages = WaitForMessages(1);
  EXPECT_EQ(messages[0].text, u"0&u7&x&e@example.test");
  EXPECT_EQ(CurrentUserId(), "u7");
  const std::vector<ReceivedRequest> requests = Services().RequestsTo(Service::Passport, kLogin);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Value("log_key"), "K9");
}

// Which step fails, how, and the failure codes the host then receives.
struct FailureCase {
  const char* name;
  const char* failingPath;
  ScriptedAnswer answer;
  // In order of arrival. An HTTP error status is reported as two messages, the status and then -1,
  // while a stalled or dropped transfer gives a single one.
  std::vector<std::intptr_t> codes;
  // A failed key request ends the exchange, so the login path appears just where the key request
  // succeeded.
  std::vector<std::string> paths;
};

TEST_F(AccountTest, FailuresOfEitherRequestReachTheHostAsFailureCodes) {
  platform::SetTestSwitch(platform::TestSwitch::TimeDivisor, 20);  // 15 s transfer time-out: 750 ms
  // The stalls last 10 s against a time-out of 15 s / 20 = 750 ms, so they end by the time-out and
  // not by a late answer.
  const std::vector<FailureCase> cases = {
      {"key answer 500", kLoginKey, ScriptedAnswer::Body("broken", 500), {500, -1}, {kLoginKey}},
      {"key stalls", kLoginKey, ScriptedAnswer::Stall(10s), {28}, {kLoginKey}},
      {"key answer 404 without a body", kLoginKey, ScriptedAnswer::NoBody(404), {404, -1},
       {kLoginKey}},
      {"login answer 503", kLogin, ScriptedAnswer::Body("busy", 503), {503, -1},
       {kLoginKey, kLogin}},
      {"login stalls", kLogin, ScriptedAnswer::Stall(10s), {28}, {kLoginKey, kLogin}},
      {"login answer 500 without a body", kLogin, ScriptedAnswer::NoBody(500), {500, -1},
       {kLoginKey, kLogin}},
      {"login dropped", kLogin, ScriptedAnswer::DropMidBody("0&u"), {-1}, {kLoginKey, kLogin}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    Host().Clear();
    Services().ClearRequests();
    // Scripts the failing step alone; where the login is the one to fail, the service answers the
    // key request by itself.
    ScriptPassport(c.failingPath, c.answer);
    NetSDK_Login(u"f@example.test", u"pw");
    // The fence shows that no further message follows the expected codes, which waiting for a
    // fixed number could not.
    std::vector<RecordedMessage> messages = MessagesAfterFence(c.codes.size());
    std::vector<std::intptr_t> codes;
    for (const RecordedMessage& message : messages) {
      EXPECT_EQ(message.number, WM_NETSDK_FAILED);
      EXPECT_EQ(message.lParam, 0);
      codes.push_back(static_cast<std::intptr_t>(message.wParam));
    }
    EXPECT_EQ(codes, c.codes);
    std::vector<std::string> paths = Paths(Services().Requests());
    // Operations run in the order they were started, so the fence's request is the last one.
    paths.pop_back();  // the fence
    EXPECT_EQ(paths, c.paths);
  }
}

TEST_F(AccountTest, UnresolvablePassportHostFailsWithSix) {
  ServiceEndpoints endpoints = Services().Endpoints();
  // Replaces the base address alone and keeps the other endpoints, so the failure comes from
  // looking up the host name.
  endpoints.passportBase = std::string("https://") + testing::kUnresolvableHost + "/passport/";
  OverrideEndpointsForTesting(endpoints);
  NetSDK_Register(u"g@example.test", u"pw", u"n");
  NetSDK_GetAuth(u"g@example.test");
  const std::vector<RecordedMessage> messages = WaitForMessages(2);
  // One failure for each operation: the registration stops at its key request, so its second
  // request does not add another message.
  ASSERT_EQ(Numbers(messages), (std::vector<std::uint32_t>{WM_NETSDK_FAILED, WM_NETSDK_FAILED}));
  EXPECT_EQ(messages[0].wParam, 6u);
  EXPECT_EQ(messages[1].wParam, 6u);
  EXPECT_TRUE(Services().Requests().empty());
}

// An '&' in the address goes out as it is, so "h&i" reads like the start of a new parameter on the
// wire. The signature still matches, because both sides work on the same text.
TEST_F(AccountTest, AccountTextsTravelUnescaped) {
  ScriptPassport(kLoginKey, ScriptedAnswer::Body("log_key=K"));
  ScriptPassport(kLogin, ScriptedAnswer::Body("1&no"));
  NetSDK_Login(u"h&i j@example.test", u"pw");
  const std::vector<RecordedMessage> messages = WaitForMessages(1);
  EXPECT_EQ(messages[0].text, u"1&no&h&i j@example.test");
  Host().Clear();
  NetSDK_CheckEmail(u"k&l@example.test");
  EXPECT_EQ(WaitForMessages(1)[0].number, WM_NETSDK_CHECKEMAIL);

  const std::vector<ReceivedRequest> requests = Services().Requests();
  ASSERT_EQ(requests.size(), 3u);
  // Only a space, which cannot stand in an address, is escaped on the way;
  // the service reads back the signed text.
  EXPECT_EQ(requests[0].rawQuery, std::string("mid=") + testing::kFixedMachineId + "&email=h&i%20j@example.test&" +
                                      Services().Sign(testing::KeyParams("h&i j@example.test")));
  // The query with its escapes undone equals the text that was signed: the flag is computed over
  // the space, not over "%20".
  EXPECT_EQ(requests[0].plainText, Signed(testing::KeyParams("h&i j@example.test")));
  EXPECT_EQ(requests[1].plainText,
            Signed(testing::CommonAccountBlock("h&i j@example.test") + "log_type=1&password=" +
                   kPwHash + "&log_key=K&product=4&"));
  // The address here has no space, so the raw query already equals the signed text.
  EXPECT_EQ(requests[2].rawQuery, Signed("email=k&l@example.test&"));
  for (const ReceivedRequest& request : requests) EXPECT_TRUE(request.SignatureAccepted());
}

TEST_F(AccountTest, OnlyTheFirstRequestOfAnExchangeTravelsAsUtf8) {
  // A code page in which the account's bytes differ from UTF-8; under the fixture's UTF-8 setting
  // the two requests could not be told apart.
  UseAnsiCodePage(936);
  ScriptPassport(kRegKey, ScriptedAnswer::Body("reg_key=R1"));
  ScriptPassport(kReg, ScriptedAnswer::Body("0&\xE6\xB3\xA8\xE5\x86\x8C"));  // "0&注册" in UTF-8
  NetSDK_Register(u"\u7528@example.test", u"pw", u"\u5F20\u4E09");  // 用, 张三

  const std::vector<RecordedMessage> messages = WaitForMessages(1);
  EXPECT_EQ(messages[0].number, WM_NETSDK_REGISTER);
  // The answer is read as UTF-8 although the ANSI code page is 936, and the address is added from
  // the host's own wide text.
  EXPECT_EQ(messages[0].text, u"0&\u6CE8\u518C&\u7528@example.test");
  const std::vector<ReceivedRequest> requests = Services().Requests();
  ASSERT_EQ(Paths(requests), (std::vector<std::string>{kRegKey, kReg}));
  // The same character in both encodings, D3 C3 and E7 94 A8, so the expected queries show which
  // form each request used.
  const std::string ansiAccount = "\xD3\xC3@example.test";  // 用 in code page 936
  const std::string keyParams = testing::KeyParams("\xE7\x94\xA8@example.test");  // 用 in UTF-8
  EXPECT_EQ(requests[0].rawQuery, keyParams + Services().Sign(keyParams));
  // The bytes sent and the bytes signed are the same here, so the digest matches them directly.
  EXPECT_EQ(requests[0].signature, testing::SignatureVerdict::Valid);
  // The second request is sent as built, in code page 936, while its flag
  // covers the UTF-8 form.
  EXPECT_EQ(requests[1].rawQuery,
            Signed(testing::CommonAccountBlock(ansiAccount) + "reg_type=1&password=" +
                   kPwHash + "&reg_key=R1&product=4&nickname=\xD5\xC5\xC8\xFD&"));
  // The digest matches after the received bytes have been read from code page 936 and turned into
  // UTF-8, which is what sets this verdict apart from Valid.
  EXPECT_EQ(requests[1].signature, testing::SignatureVerdict::ValidAnsi);
}

TEST_F(AccountTest, PasswordRecoverySendsTheStoredCodeWithTheLaterAddress) {
  ScriptPassport("officeuser_findpwd", ScriptedAnswer::Body("0&\xE5\xB7\xB2\xE5\x8F\x91"));  // 已发
  NetSDK_GetAuth(u"m@example.test");
  NetSDK_Verfity(u"m@example.test", u"123456");
  NetSDK_ResetPWD(u"n@example.test", u"newpw");
  // Three calls but two messages are expected, as entering the code reports nothing to the host.
  const std::vector<RecordedMessage> messages = MessagesAfterFence(2);
  ASSERT_EQ(Numbers(messages),
            (std::vector<std::uint32_t>{WM_NETSDK_GETAUTH, WM_NETSDK_RESETPWD}));
  // The answer arrives alone; unlike for login and registration, no address is added to it.
  EXPECT_EQ(messages[0].text, u"0&\u5DF2\u53D1");
  EXPECT_EQ(messages[0].lParam, 0);

  const std::vector<ReceivedRequest> requests = Services().Requests();
  ASSERT_EQ(Paths(requests), (std::vector<std::string>{"officeuser_findpwd", "officeuser_resetpwd",
                                                       "officeuser_checkEmailReg"}));
  EXPECT_EQ(requests[0].rawQuery, Signed("email=m@example.test&"));
  EXPECT_EQ(requests[1].rawQuery, Signed("email=n@example.test&validatecode=123456&newpwd=" +
                                         kNewpwHash + "&"));
}

// Runs the recovery against the service's own code and account instead of scripted answers, so it
// proves that the code is accepted and the stored password changes.
TEST_F(AccountTest, ResetAfterARealCodeChangesThePassword) {
  Services().AddAccount("p@example.test", "old");
  NetSDK_GetAuth(u"p@example.test");
  // The code is read from the service after this message has arrived, because the service must
  // have handled the request first.
  ASSERT_EQ(WaitForMessages(1)[0].number, WM_NETSDK_GETAUTH);
  const std::optional<std::string> code = Services().VerificationCode("p@example.test");
  ASSERT_TRUE(code.has_value());
  NetSDK_Verfity(u"p@example.test", AnsiToWide(*code).c_str());
  NetSDK_ResetPWD(u"p@example.test", u"fresh");
  // The host was not cleared, so the message from GetAuth still counts as the first and the
  // reset's is the second.
  ASSERT_EQ(WaitForMessages(2)[1].number, WM_NETSDK_RESETPWD);
  EXPECT_EQ(Services().FindAccount("p@example.test")->passwordHash, kFreshHash);
}

TEST_F(AccountTest, CodeEntryAloneSendsNothing) {
  NetSDK_Verfity(u"q@example.test", u"999");
  // With nothing expected before it, the fence's message has to be the first to arrive.
  EXPECT_TRUE(MessagesAfterFence(0).empty());
  EXPECT_EQ(Paths(Services().Requests()), (std::vector<std::string>{"officeuser_checkEmailReg"}));
}

// The second answer refuses the sign-out, yet the host gets the same message with the same values
// and the current user is emptied all the same.
TEST_F(AccountTest, LogoutEmptiesTheCurrentUserWhateverTheAnswerSays) {
  for (const char* answer : {"0&ok", "-1&not logged in"}) {
    SCOPED_TRACE(answer);
    Host().Clear();
    Services().ClearRequests();
    // Set directly, so that there is a user to empty without running a login first; the second
    // round needs it again.
    SetCurrentUserId("u9");
    ScriptPassport("officeuser_logout", ScriptedAnswer::Body(answer));
    NetSDK_Signout(u"u9");
    const std::vector<RecordedMessage> messages = WaitForMessages(1);
    EXPECT_EQ(messages[0].number, WM_NETSDK_LOGGED_OUT);
    EXPECT_EQ(messages[0].wParam, 0u);
    EXPECT_EQ(messages[0].lParam, 0);
    EXPECT_EQ(CurrentUserId(), "");
    const std::vector<ReceivedRequest> requests = Services().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rawQuery, Signed(testing::UserSessionParams("u9")));
  }
}

TEST_F(AccountTest, OperationsStartedTogetherRunInOrderWithTheirOwnTexts) {
  // The pause of 300 ms between the pieces keeps the login unfinished while the next two
  // operations are started.
  ScriptPassport(kLoginKey, ScriptedAnswer::Pieces({"log_key=", "K1"}, 300ms));
  ScriptPassport(kLogin, ScriptedAnswer::Body("0&u5"));
  ScriptPassport("officeuser_checkEmailReg", ScriptedAnswer::Body("1&registered"));
  NetSDK_Login(u"r@example.test", u"pw");
  NetSDK_CheckEmail(u"s@example.test");  // writes the account while the login runs
  NetSDK_GetAuth(u"t@example.test");

  const std::vector<RecordedMessage> messages = WaitForMessages(3);
  // The quicker operations do not overtake the login: messages arrive in the order of the calls.
  ASSERT_EQ(Numbers(messages), (std::vector<std::uint32_t>{WM_NETSDK_LOGIN, WM_NETSDK_CHECKEMAIL,
                                                           WM_NETSDK_GETAUTH}));
  EXPECT_EQ(messages[0].text, u"0&u5&r@example.test");
  EXPECT_EQ(messages[1].text, u"1&registered");
  const std::vector<ReceivedRequest> requests = Services().Requests();
  ASSERT_EQ(Paths(requests), (std::vector<std::string>{kLoginKey, kLogin, "officeuser_checkEmailReg",
                                                       "officeuser_findpwd"}));
  EXPECT_EQ(requests[1].Value("email"), "r@example.test");
  EXPECT_EQ(requests[2].rawQuery, Signed("email=s@example.test&"));
  EXPECT_EQ(requests[3].rawQuery, Signed("email=t@example.test&"));
}

TEST_F(AccountTest, NullTextsCountAsEmpty) {
  ScriptPassport(kLoginKey, ScriptedAnswer::Body("log_key=K"));
  ScriptPassport(kLogin, ScriptedAnswer::Body("3&empty"));
  NetSDK_Login(nullptr, nullptr);
  EXPECT_EQ(WaitForMessages(1)[0].text, u"3&empty&");
  const std::vector<ReceivedRequest> requests = Services().Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].rawQuery, Signed(testing::KeyParams("")));
  EXPECT_EQ(requests[1].rawQuery,
            Signed(testing::CommonAccountBlock("") +
                   "log_type=1&password=d41d8cd98f00b204e9800998ecf8427e&log_key=K&product=4&"));
}

// The clean-up waits for a sign-out that is already on its way, but for a limited time: one round
// lets the answer arrive after 300 ms, the other holds it back for 10 s.
TEST_F(AccountTest, AWriteUnderWayWhenTheCleanUpBeginsHasTheGraceAndNoMore) {
  const struct {
    const char* name;
    std::chrono::milliseconds answerAfter;
  } cases[] = {{"answered within the grace", 300ms}, {"stalled past it", 10s}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The clean-up ends the library in each round, so the next one has to start it again.
    InitLibrary();
    // Brought to nanoseconds, because std::min needs both of its arguments in the same type.
    const std::chrono::nanoseconds delay = c.answerAfter;
    ScriptPassport("officeuser_logout", ScriptedAnswer::Stall(c.answerAfter));
    Services().ClearRequests();
    NetSDK_Signout(u"4242");
    // Makes sure the request has reached the service before the clean-up begins; otherwise the
    // test might time a sign-out that was still waiting to be sent.
    ASSERT_EQ(Services().WaitForRequestsTo(Service::Passport, "officeuser_logout", 1).size(), 1u);
    const auto start = std::chrono::steady_clock::now();
    NetSDK_CleanUp();
    const auto took = std::chrono::steady_clock::now() - start;
    // The sign-out was waited for while it could still finish, and no longer.
    EXPECT_GE(took, std::min<std::chrono::nanoseconds>(delay, CNet_Manager::kWriteGrace) - 50ms);
    // The extra 2 s leave room for the rest of the shutdown and a slow machine, and the 50 ms
    // taken off the lower limit for timer differences. The 10 s answer thus has to be given up
    // when the grace runs out.
    EXPECT_LT(took, CNet_Manager::kWriteGrace + 2s);
    Host().Clear();
  }
}

// Calls made after the clean-up must be dropped, not kept for later: the second half starts the
// library again and would see them arrive if they had been queued.
TEST_F(AccountTest, ExportsWithoutTheLibraryDoNothing) {
  NetSDK_CleanUp();
  NetSDK_Login(u"x@example.test", u"pw");
  NetSDK_Signout(u"u1");
  NetSDK_LoginPoll(u"u1");
  EXPECT_TRUE(Services().Requests().empty());
  EXPECT_TRUE(Host().Messages().empty());

  // A library started afterwards: its start-up fetch and an e-mail check are
  // all that arrive, at the services and at the host, once their messages have.
  InitLibrary();
  NetSDK_CheckEmail(u"fence@example.test");
  // Polls for both messages, since the start-up fetch and the e-mail check may report in either
  // order. The fetch is recognised by a feedback message with lParam 2.
  ASSERT_TRUE(testing::WaitUntil(
      [&] {
        bool fetched = false;
        bool checked = false;
        for (const RecordedMessage& message : Host().Messages()) {
          fetched = fetched || (message.number == WM_NETSDK_FEEDBACK && message.lParam == 2);
          checked = checked || message.number == WM_NETSDK_CHECKEMAIL;
        }
        return fetched && checked;
      },
      std::chrono::seconds(20)));
  std::vector<std::string> paths = Paths(Services().Requests());
  // Sorted because the order in which the two requests arrive is not fixed.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"getRewardVipInfo", "officeuser_checkEmailReg"}));
  // Exactly two, so a late message from one of the dropped calls would be noticed.
  EXPECT_EQ(Host().Messages().size(), 2u);
}

}  // namespace
}  // namespace orvu
