// The integration harness: scripted answers as the library's transport
// sees them, the request log, the browser stand-ins and the fixture.
#include <gtest/gtest.h>
#include <httplib.h>

#include "codec/crypto.h"
#include "workers/machine_identity.h"
#include "workers/request_fields.h"
#include "net/easy_handle.h"
#include "net/network_library.h"
#include "net/transport.h"
#include "net/service_endpoints.h"
#include "net/transfer_options.h"
#include "net/url_text.h"
#include "platform/test_control.h"
#include "sdk/manager_lease.h"
#include "services/account_picture.h"
#include "tests/support/local_server.h"
#include "tests/support/reference_services.h"
#include "tests/support/transfer_code.h"

namespace orvu {
namespace {

using namespace std::chrono_literals;
using testing::ReferenceServices;
using testing::ScriptedAnswer;
using testing::Service;
using testing::SignatureVerdict;


// A GET with the library's own transfer options on a handle of its own,
// every piece kept as it arrived, whatever the status.
class PieceRecorder {
 public:
  std::int16_t Get(const std::string& base, const std::string& rest) {
    pieces.clear();
    EasyHandle handle(curl_easy_init());
    if (!handle) return testing::TransferCode(TransferResult::Failed);
    const std::string url = EscapeForTransport(base + rest);
    TransferGuard guard([this](std::string_view piece) {
      pieces.emplace_back(piece);
      return true;
    });
    if (ApplyTransferOptions(handle.get(), url, Transport::kGetTimeout, guard) != CURLE_OK ||
        curl_easy_setopt(handle.get(), CURLOPT_PROXY, "") != CURLE_OK) {  // loopback, never a proxy
      return testing::TransferCode(TransferResult::Failed);
    }
    return testing::TransferCode(ResultOf(curl_easy_perform(handle.get())));
  }
  std::string Body() const {
    std::string body;
    for (const std::string& piece : pieces) body += piece;
    return body;
  }
  std::vector<std::string> pieces;
};

class HarnessTest : public ::testing::Test {
 protected:
  // Declared first, so it is set up before the services and the recorder and torn down after them.
  const NetworkLibrary network_;  // what the manager sets up for its transfers
  // The members are already constructed when this runs, so the services can give their addresses.
  void SetUp() override { OverrideEndpointsForTesting(services_.Endpoints()); }
  // Both settings live outside the fixture and would leak into the next test. GoogleTest calls
  // this even after a failed ASSERT in the test body.
  void TearDown() override {
    OverrideEndpointsForTesting(std::nullopt);
    platform::SetTestSwitch(platform::TestSwitch::TimeDivisor, 1);
  }

  // The signature is appended directly, so the parameters must bring their own closing "&". It
  // covers only the text before it.
  std::string Signed(const std::string& params) { return params + SignParams(params, SigningKey::Request); }
  std::string Encrypted(const std::string& text) { return EncryptSignedText(text, GetModulusText()).text; }
  // The request most tests use as a probe: the service's own answer is "state=" and 32 characters,
  // easily told from a scripted one.
  std::int16_t Authorize() {
    return worker_.Get(services_.BaseUrl(Service::Passport) + "officeuser_authorize?",
                       Signed("mid=" + mid_ + "&"));
  }

  const std::string mid_ = GetMachineId();  // what the external-login block carries
  ReferenceServices services_;
  PieceRecorder worker_;
};

// Each case makes two requests, the first answered by the script and the second by the service
// itself, which shows that a script with count 1 is used up.
TEST_F(HarnessTest, ScriptedAnswersReachTheTransportAsScripted) {
  struct Case {
    const char* what;
    ScriptedAnswer answer;
    std::int16_t result;
    std::vector<std::string> pieces;
  };
  // A 500 without a body is still a completed transfer, hence 0. The dropped one gives -1 but
  // keeps the "ab" that had arrived. The 80 ms pauses keep the three pieces from arriving as one,
  // which the exact comparison relies on.
  const Case cases[] = {
      {"canned body", ScriptedAnswer::Body("state=k1"), 0, {"state=k1"}},
      {"pieces with pauses", ScriptedAnswer::Pieces({"ab", "cd", "ef"}, 80ms), 0, {"ab", "cd", "ef"}},
      {"no body", ScriptedAnswer::NoBody(500), 0, {}},
      {"dropped mid-body", ScriptedAnswer::DropMidBody("ab"), -1, {"ab"}},
  };
  // These keep the full time-out, so that a slow handshake under load
  // cannot time them out.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    services_.Script(Service::Passport, "officeuser_authorize?", c.answer, 1);
    EXPECT_EQ(Authorize(), c.result);
    EXPECT_EQ(worker_.pieces, c.pieces);
    // Once only: the next request gets the service's own answer again.
    EXPECT_EQ(Authorize(), 0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(worker_.Body().rfind("state=", 0), 0u);
    EXPECT_EQ(worker_.Body().size(), 6u + 32u);
  }
  // Two requests for each of the four cases make 8; the dropped one is logged as well.
  EXPECT_EQ(services_.RequestsTo(Service::Passport, "officeuser_authorize").size(), 2 * std::size(cases));
}

TEST_F(HarnessTest, AStallPastTheTimeOutReachesTheTransportAsOne) {
  platform::SetTestSwitch(platform::TestSwitch::TimeDivisor, 50);  // 15 s become 300 ms
  // The stall is ten times the shortened limit of 300 ms, so the time-out ends the transfer and
  // not the script.
  services_.Script(Service::Passport, "officeuser_authorize?", ScriptedAnswer::Stall(3s), 1);
  // 28 is libcurl's own number for an operation that timed out, which keeps it apart from the -1
  // of other failures.
  EXPECT_EQ(Authorize(), 28);
  EXPECT_TRUE(worker_.pieces.empty());
  // Once only: the next request gets the service's own answer again.
  EXPECT_EQ(Authorize(), 0);
  EXPECT_EQ(worker_.Body().rfind("state=", 0), 0u);
}

// Scripts for one path are used in the order they were added: the first answers two requests, then
// the second takes over. As kAlways is never used up, only ClearScripts brings the service's own
// answer back.
TEST_F(HarnessTest, ScriptsQueueUpAndCanAnswerFromTheRequest) {
  services_.Script(Service::Passport, "officeuser_authorize", ScriptedAnswer::Body("first"), 2);
  services_.ScriptWith(
      Service::Passport, "officeuser_authorize",
      [](const testing::ReceivedRequest& request) { return ScriptedAnswer::Body("mid " + request.Value("mid")); },
      ReferenceServices::kAlways);
  for (const char* expected : {"first", "first"}) {
    ASSERT_EQ(Authorize(), 0);
    EXPECT_EQ(worker_.Body(), expected);
  }
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(Authorize(), 0);
    EXPECT_EQ(worker_.Body(), "mid " + mid_);
  }
  services_.ClearScripts();
  ASSERT_EQ(Authorize(), 0);
  EXPECT_EQ(worker_.Body().rfind("state=", 0), 0u);
}

// The signature is made over the plain text, while the address carries the space as %20 and the #
// as %23. An unescaped # would start a fragment and cut the query short. The service therefore has
// to decode the query before it checks the signature.
TEST_F(HarnessTest, LogKeepsTheQueryBytesAsReceivedAndTheValuesAsSigned) {
  const std::string params = "email=a b#c@example.test&";
  ASSERT_EQ(worker_.Get(services_.BaseUrl(Service::Passport) + "officeuser_checkEmailReg?", Signed(params)), 0);
  EXPECT_EQ(worker_.Body(), "0&0");
  const auto log = services_.WaitForRequests(1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].service, Service::Passport);
  EXPECT_EQ(log[0].path, "officeuser_checkEmailReg");
  EXPECT_EQ(log[0].rawQuery, "email=a%20b%23c@example.test&" + SignParams(params, SigningKey::Request));
  EXPECT_EQ(log[0].plainText, Signed(params));
  EXPECT_EQ(log[0].Value("email"), "a b#c@example.test");
  EXPECT_EQ(log[0].signature, SignatureVerdict::Valid);
  EXPECT_EQ(log[0].decryption, testing::Decryption::NotEncrypted);

  // Nothing else arrives: the wait gives up with what there is.
  EXPECT_EQ(services_.WaitForRequests(2, 50ms).size(), 1u);
}

// Walks the whole external login for both providers: an authorize state, the login request that
// returns a page address, the completion of that page, and then the account, session and picture
// it leaves behind.
TEST_F(HarnessTest, ExternalLoginPagesLeadToTheHandOffAddress) {
  struct Case {
    const char* loginPath;
    const char* handOff;
  };
  for (const Case& c : {Case{"officeuser_qqlogin?", "pcuser_qqmessage?userinfo="},
                        Case{"officeuser_weixinlogin?", "pcuser_weixinmessage?userinfo="}}) {
    SCOPED_TRACE(c.loginPath);
    ASSERT_EQ(Authorize(), 0);
    // The body is already a "state=..." pair, so it goes into the next request's parameters as it
    // stands.
    const std::string state = worker_.Body();
    ASSERT_EQ(worker_.Get(services_.BaseUrl(Service::Passport) + c.loginPath,
                          Signed(BuildExternalLoginBlock() + state + "&product=4&")),
              0);
    const std::string page = worker_.Body();
    ASSERT_EQ(page.rfind(services_.BaseUrl(Service::Passport), 0), 0u) << page;

    // The three bytes are one character in UTF-8; they come back as %E5%A5%BD in the hand-off
    // address.
    const auto handOff = services_.CompleteExternalLogin(page, "\xe5\xa5\xbd");
    ASSERT_TRUE(handOff.has_value());
    // The account is found by the provider's prefix and the nickname, so the same nickname gives a
    // separate account for each provider.
    const auto account = services_.FindAccount(std::string(c.loginPath).find("qq") != std::string::npos
                                                   ? "qq:\xe5\xa5\xbd"
                                                   : "weixin:\xe5\xa5\xbd");
    ASSERT_TRUE(account.has_value());
    // The user id appears twice, after userinfo= and at the end, and the picture address stands
    // between them without a name of its own.
    EXPECT_EQ(*handOff, services_.BaseUrl(Service::Passport) + c.handOff + account->userId + "&" +
                            services_.PictureUrl(account->userId) + "&from=" +
                            (std::string(c.loginPath).find("qq") != std::string::npos ? "qq" : "weixin") +
                            "&nickname=%E5%A5%BD&userid=" + account->userId);
    EXPECT_TRUE(services_.SessionActive(account->userId, mid_));
    // The page is used up; the picture is a JPEG.
    EXPECT_FALSE(services_.CompleteExternalLogin(page).has_value());
    ASSERT_EQ(worker_.Get(services_.PictureUrl(account->userId), ""), 0);
    EXPECT_EQ(worker_.Body(), services::AccountPictureJpeg());
  }
  // The login request refuses an authorize state it did not issue.
  ASSERT_EQ(worker_.Get(services_.BaseUrl(Service::Passport) + "officeuser_qqlogin?",
                        Signed(BuildExternalLoginBlock() + "state=made-up&product=4&")),
            0);
  // A refusal is told in the body only; the transfer itself still ends with 0.
  EXPECT_EQ(worker_.Body(), "1006&authorize state not valid");
}

TEST_F(HarnessTest, PaymentPageLeadsToTheHandOffAddressAndRenewsTheMembership) {
  const std::string userId = services_.AddAccount("pay@example.test", "secret", "Payer");
  // The parameters are signed first and encrypted afterwards, so the service must decrypt them
  // before it can check the signature.
  const std::string page =
      services_.BaseUrl(Service::Pay) + "gotopay_V2?userInfo=" + Encrypted(Signed("userid=" + userId + "&ver=1.0&"));
  const auto handOff = services_.CompletePayment(page, "2", "buyer@example.test");
  ASSERT_TRUE(handOff.has_value());
  const auto record = services_.FindMembership(userId);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->userType, 2);
  // The expiry date is taken from the stored record, so the expectation does not depend on the day
  // the test runs. The buyer's @ is escaped as %40 here.
  EXPECT_EQ(*handOff, services_.BaseUrl(Service::Pay) + "user_paysuccess?usertype=2&mealinfo=VIP%2012%20months&exp=" +
                          record->expireDate + "&userid=" + userId + "&buyer_email=buyer%40example.test");

  // The office record now answers with it.
  std::string office = "userid=" + userId + "&mid=" + mid_ + "&";
  // Signed() uses the request key, but this request needs the pay service's key, so it is signed
  // by hand. The signature is computed from the text before it is appended.
  office += SignParams(office, SigningKey::PayService);
  ASSERT_EQ(worker_.Get(services_.BaseUrl(Service::Pay) + "V2/getuserinfo?userInfo=", Encrypted(office)), 0);
  EXPECT_EQ(worker_.Body(), "{\"usertype\":2,\"expiredate\":\"" + record->expireDate + "\"}");

  // A page of an unknown user, or a forged one, offers nothing to buy.
  EXPECT_FALSE(services_.CompletePayment(services_.BaseUrl(Service::Pay) + "gotopay_V2?userInfo=" +
                                         Encrypted(Signed("userid=99&ver=1.0&"))));
  // Unlike the page of user 99, which is properly signed and encrypted, this text does not come
  // from the encryption at all.
  EXPECT_FALSE(services_.CompletePayment(services_.BaseUrl(Service::Pay) + "gotopay_V2?userInfo=AAAA"));
}

TEST_F(HarnessTest, FeedbackUploadIsLoggedPartByPartAndStoredUnderTheServicesOwnName) {
  const std::string pay = services_.BaseUrl(Service::Pay);  // "http://127.0.0.1:PORT/pay/"
  const std::string origin = pay.substr(0, pay.find('/', std::string("http://").size()));
  httplib::Client client(origin);
  // The explicit length keeps the zero byte; without it the string would end after "a".
  const std::string bytes("a\0b\xff", 4);
  // The content holds a bare "&" and comes last, so everything after "feedbackcontent=" has to be
  // read as its value rather than split again.
  const std::string suggestion =
      "userid=0&filetype=1&filenum=7&contact=me@example.test&feedbackcontent=it works & it's \xe5\xa5\xbd";
  const httplib::MultipartFormDataItems items = {
      {"SuggestText", suggestion, "", "application/text"},
      {"FileData", bytes, "..\\..\\evil.txt", "application/binary"},
  };
  // Taking the origin off leaves "/pay/", so the upload goes to "/pay/userfeedback".
  const auto result = client.Post(pay.substr(origin.size()) + "userfeedback", items);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->body, "0");

  const auto log = services_.RequestsTo(Service::Pay, "userfeedback");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "POST");
  ASSERT_EQ(log[0].parts.size(), 2u);
  EXPECT_EQ(log[0].parts[0].name, "SuggestText");
  EXPECT_EQ(log[0].parts[0].contentType, "application/text");
  EXPECT_EQ(log[0].parts[0].bytes, suggestion);
  EXPECT_EQ(log[0].parts[1].name, "FileData");
  EXPECT_EQ(log[0].parts[1].fileName, "..\\..\\evil.txt");
  EXPECT_EQ(log[0].parts[1].bytes, bytes);

  const auto feedback = services_.Feedback();
  ASSERT_EQ(feedback.size(), 1u);
  EXPECT_EQ(feedback[0].userId, "0");
  EXPECT_EQ(feedback[0].fileType, "1");
  EXPECT_EQ(feedback[0].fileNum, "7");
  EXPECT_EQ(feedback[0].contact, "me@example.test");
  EXPECT_EQ(feedback[0].content, "it works & it's \xe5\xa5\xbd");
  // The sender's file name is kept as data only. The stored path lies under attachments/ and has
  // no ".." from that name in it.
  EXPECT_EQ(feedback[0].fileName, "..\\..\\evil.txt");
  EXPECT_EQ(feedback[0].storedFile.rfind("attachments/", 0), 0u);
  EXPECT_EQ(feedback[0].storedFile.find(".."), std::string::npos);
  // The file is read back whole, including its zero byte and the 0xff that is not valid UTF-8.
  EXPECT_EQ(services_.ReadStoredFile(feedback[0]), bytes);
}

class FixtureTest : public testing::LibraryTest {};

TEST_F(FixtureTest, PointsTheInitialisedLibraryAtTheServices) {
  EXPECT_NE(ManagerPointer(), nullptr);
  const ServiceEndpoints endpoints = CurrentEndpoints();
  EXPECT_EQ(endpoints.passportBase, Services().BaseUrl(Service::Passport));
  EXPECT_EQ(endpoints.payBase, Services().BaseUrl(Service::Pay));
  EXPECT_EQ(endpoints.readerBase, Services().BaseUrl(Service::Reader));
  EXPECT_EQ(endpoints.trustedCaPem, testing::DevCaPem());
  // Only the prefix is compared, as the port is not fixed by the test.
  EXPECT_EQ(endpoints.passportBase.rfind("https://127.0.0.1:", 0), 0u);
}

// Seeding before NetSDK_Init: the start-up reward fetch reads what was seeded.
class SeededFixtureTest : public testing::LibraryTest {
 protected:
  // The flag must be cleared before the base set-up, which would otherwise initialise the library
  // at once. The rewards must be in place before InitLibrary, because the start-up fetch reads
  // them.
  void SetUp() override {
    initLibrary_ = false;
    LibraryTest::SetUp();
    Services().SetRewards(5, {{"A", "M1"}, {"B", "M2"}});
    InitLibrary();
  }
};

TEST_F(SeededFixtureTest, StartupRewardFetchReachesTheSeededList) {
  // The fetch is examined before SettleStartup, since the request log is empty once that has
  // returned.
  const auto fetch = Services().WaitForRequestsTo(Service::Pay, "getRewardVipInfo", 1);
  ASSERT_EQ(fetch.size(), 1u);
  EXPECT_EQ(fetch[0].decryption, testing::Decryption::Decrypted);
  EXPECT_EQ(fetch[0].signature, SignatureVerdict::Valid);
  EXPECT_TRUE(fetch[0].Has("time"));
  ASSERT_TRUE(SettleStartup());
  EXPECT_TRUE(Services().Requests().empty());
  int count = 0;
  // The two figures differ on purpose: the return value is the number of seeded entries, 2, and
  // count receives the separate figure 5 given to SetRewards.
  EXPECT_EQ(NetSDK_FB_AwardSize(count), 2);
  EXPECT_EQ(count, 5);
}

}  // namespace
}  // namespace orvu
