// The membership records end to end: NetSDK_GetUserInfo and
// NetSDK_GetOfficeUserInfo against the reference services, checked both in
// the host's messages and in what the services decrypted.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "workers/machine_identity.h"
#include "orvumember/netsdk.h"
#include "platform/test_control.h"
#include "workers/current_user.h"
#include "tests/support/message_text.h"
#include "tests/support/reference_services.h"
#include "tests/support/scoped_registry.h"

namespace orvu {
namespace {

using namespace std::chrono_literals;

using std::chrono_literals::operator""ms;
using testing::Membership;
using testing::ReceivedRequest;
using testing::RecordedMessage;
using testing::ReferenceServices;
using testing::ScriptedAnswer;
using testing::Service;

// Widens char by char, which is right for ASCII only; text beyond it has to be written as a u""
// literal.
std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// What tells the two operations apart, as the host and the services see it.
struct RecordOperation {
  // Names the operation in failure output and in the names of the generated tests.
  const char* name;
  void (*request)(const NetChar* userId);
  Service service;
  const char* path;
  std::uint32_t message;
  // Whether "log_type=1&" stands between the machine identifier and the signature.
  bool sendsLogType;
  // Selects which of the two signing texts Sign uses for the expected signature.
  bool paySigningText;
};

const RecordOperation kUserInfo{"UserInfo",
                                NetSDK_GetUserInfo,
                                Service::Reader,
                                "readeruser_getuserinfo",
                                WM_NETSDK_USERINFO,
                                true,
                                false};
const RecordOperation kOfficeUserInfo{"OfficeUserInfo",
                                      NetSDK_GetOfficeUserInfo,
                                      Service::Pay,
                                      "V2/getuserinfo",
                                      WM_NETSDK_OFFICEUSERINFO,
                                      false,
                                      true};

// GoogleTest finds this function through the argument's namespace and uses it to print the
// parameter; without it a failure would show the struct's raw bytes.
void PrintTo(const RecordOperation& op, std::ostream* os) { *os << op.name; }

// Failures are let through along with the records, so that an unexpected one shows up in the
// comparison instead of as a time-out.
bool IsRecordOrFailure(const RecordedMessage& message) {
  return message.number == WM_NETSDK_USERINFO || message.number == WM_NETSDK_OFFICEUSERINFO ||
         message.number == WM_NETSDK_FAILED;
}

using testing::Describe;
using testing::Failed;
using testing::Values;
using testing::WithText;

// Keeps the order and any repeats, since the tests compare the exact sequence of fields.
std::vector<std::string> FieldNames(const ReceivedRequest& request) {
  std::vector<std::string> names;
  for (const auto& field : request.fields) names.push_back(field.name);
  return names;
}

class MembershipTest : public testing::LibraryTest {
 protected:
  // The current user can be set even without a running library, so it isn't tied to the library's
  // life. It is cleared after the base class has finished, to keep one test's user out of the
  // next.
  void TearDown() override {
    LibraryTest::TearDown();
    SetCurrentUserId(std::string());
  }

  // The record and failure messages received so far, once there are at
  // least `count` of them (the start-up's reward message is left out).
  std::vector<RecordedMessage> WaitForRecordMessages(std::size_t count) {
    // One deadline for all rounds together: each wait gets only the time that is left, so
    // unrelated messages can't stretch the total.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The number of messages of every kind to wait for, which grows as unrelated ones turn up
    // among them.
    std::size_t total = count;
    for (;;) {
      const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      const std::vector<RecordedMessage> all = Host().WaitForMessages(total, remaining);
      std::vector<RecordedMessage> mine;
      for (const auto& message : all) {
        if (IsRecordOrFailure(message)) mine.push_back(message);
      }
      // At the deadline the list can be shorter than asked for, so callers check its size before
      // they index into it.
      if (mine.size() >= count || std::chrono::steady_clock::now() >= deadline) return mine;
      // Asks for what is there plus what is still missing. With count 2, a first wait that brings
      // the reward message and one record makes this 2 + 1 = 3. It always exceeds the number
      // already seen, so the next wait really waits instead of spinning.
      total = all.size() + (count - mine.size());
    }
  }

  std::vector<RecordedMessage> RecordMessages() {
    std::vector<RecordedMessage> mine;
    for (const auto& message : Host().Messages()) {
      if (IsRecordOrFailure(message)) mine.push_back(message);
    }
    return mine;
  }
};

// Each TEST_P body below runs once per operation; what differs between the two comes from the
// parameter.
class RecordOperationTest : public MembershipTest,
                            public ::testing::WithParamInterface<RecordOperation> {};

TEST_P(RecordOperationTest, SendsTheGivenIdentifierEncryptedAndSigned) {
  const RecordOperation& op = GetParam();
  const std::string userId = Services().AddAccount("member@example.test", "secret");
  // In order: user type, storage size, traffic size, balance and expiry date, as the two expected
  // records show.
  Services().SetMembership(userId, Membership{2, 1024, 0, "12.50", "2025-12-31"});
  NetSDK_SetUserID(u"someone-else");  // not what the request sends

  op.request(U16(userId).c_str());
  op.request(U16(userId).c_str());
  // An empty identifier is not held back: it goes out as "userid=" and gets an answer too.
  op.request(u"");
  // Each field is followed by the separator, the last one included. The user record carries type,
  // storage, traffic and balance, the office record only type and expiry date.
  const std::u16string record =
      op.message == WM_NETSDK_USERINFO ? u"2<;>1024<;>0<;>12.50<;>" : u"2<;>2025-12-31<;>";
  const std::vector<RecordedMessage> messages = WaitForRecordMessages(3);
  ASSERT_EQ(messages.size(), 3u);
  // Only the answers for the known account are compared; for the empty identifier it is enough
  // that a message arrives.
  EXPECT_EQ(Describe({messages[0], messages[1]}),
            (std::vector<std::string>{WithText(op.message, record), WithText(op.message, record)}));

  const std::vector<ReceivedRequest> requests = Services().RequestsTo(op.service, op.path);
  ASSERT_EQ(requests.size(), 3u);
  // Same order as the three calls above, as requests are matched to identifiers by position.
  const std::string ids[] = {userId, userId, ""};
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "request " << i);
    const ReceivedRequest& request = requests[i];
    EXPECT_EQ(request.method, "GET");
    // An assertion rather than an expectation: without a decrypted text the comparisons below
    // would mean nothing.
    ASSERT_EQ(request.decryption, testing::Decryption::Decrypted);
    EXPECT_EQ(request.rawQuery.rfind("userInfo=", 0), 0u) << request.rawQuery;
    // Form decoding reads a bare plus sign as a space, which would damage the encrypted text, so
    // it must not appear unescaped.
    EXPECT_EQ(request.rawQuery.find('+'), std::string::npos) << request.rawQuery;

    // The signature covers the parameters including the trailing "&", and Sign's result is
    // appended directly after it. That result supplies the "flag" field, which is why it comes
    // last in the names below.
    std::string params = "userid=" + ids[i] + "&mid=" + testing::kFixedMachineId + "&";
    if (op.sendsLogType) params += "log_type=1&";
    EXPECT_EQ(request.plainText, params + Services().Sign(params, op.paySigningText));
    // The other signing text has to give a different result; otherwise the comparison above
    // couldn't tell whether the right one was used.
    EXPECT_NE(request.plainText, params + Services().Sign(params, !op.paySigningText));
    EXPECT_EQ(request.signature, testing::SignatureVerdict::Valid);
    const std::vector<std::string> names =
        op.sendsLogType ? std::vector<std::string>{"userid", "mid", "log_type", "flag"}
                        : std::vector<std::string>{"userid", "mid", "flag"};
    EXPECT_EQ(FieldNames(request), names);
  }
  // Fresh padding each time: the same parameters never travel as the same bytes.
  EXPECT_NE(requests[0].rawQuery, requests[1].rawQuery);
  // Equal once decrypted, so the difference in the raw queries comes from the encryption and not
  // from the parameters.
  EXPECT_EQ(requests[0].plainText, requests[1].plainText);
}

// On a fixed machine the service decrypts exactly these bytes: the
// identifier of a PCI card's address and the registry's system name,
// written out, and the signature a service computes over them.
TEST_P(RecordOperationTest, FixedMachineSendsTheseBytes) {
  const RecordOperation& op = GetParam();
  testing::FakeSysfsNet net;
  // A lower number than the PCI card's, yet passed over because it sits on USB; its address must
  // not get into the identifier.
  net.Add("usb0", 2, "02:00:00:00:00:01", testing::FakeSysfsNet::Bus::Usb);
  net.Add("enp3s0", 3, "00:1a:2b:3c:4d:5e", testing::FakeSysfsNet::Bus::Pci);
  const testing::ScopedRegistry registry("[HKEY_CURRENT_USER\\Software\\Devazed]\n\"os\"=\"Windows10\"\n");
  // No account is set up for this identifier. The wait below accepts any record or failure,
  // because only the request matters here.
  op.request(u"1048576");
  ASSERT_EQ(WaitForRecordMessages(1).size(), 1u);
  const std::vector<ReceivedRequest> requests = Services().RequestsTo(op.service, op.path);
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_EQ(requests[0].decryption, testing::Decryption::Decrypted);
  // f9ae6e63... is the MD5 of 001A2B3C4D5EWindows10.
  const std::string params = op.sendsLogType
                                 ? "userid=1048576&mid=f9ae6e63b9b6eaa845c82df9a665e10d&log_type=1&"
                                 : "userid=1048576&mid=f9ae6e63b9b6eaa845c82df9a665e10d&";
  // The identifier is written out here, while the signature is computed by the services' side from
  // the same parameters.
  EXPECT_EQ(requests[0].plainText, params + Services().Sign(params, op.paySigningText));
}

// One scripted answer and what each operation makes of it.
struct AnswerCase {
  // Shown for the reader only; the comparison does not use it.
  const char* name;
  ScriptedAnswer answer;
  // Lists, because one answer can lead to more than one message: status 500 gives a failure with
  // 500 and then one with -1.
  std::vector<std::string> userInfo;  // the messages of NetSDK_GetUserInfo
  std::vector<std::string> office;    // those of NetSDK_GetOfficeUserInfo
};

TEST_P(RecordOperationTest, AnswerForms) {
  const RecordOperation& op = GetParam();
  const std::uint32_t ui = WM_NETSDK_USERINFO;
  const std::uint32_t oi = WM_NETSDK_OFFICEUSERINFO;
  // An answer of at most two bytes is taken as a number and arrives as a value: "-1" gives -1, no
  // body gives 0. Anything longer is read as a record, so "100" and the HTML page give records
  // with empty fields. Names must match in case, a nested "usertype" is not taken, and of repeated
  // members the last wins: "x" gives way to "2027-2-2". The first answer is split inside the name
  // "storagesize", so the parts must be joined before they are read.
  const AnswerCase cases[] = {
      {"record in pieces",
       ScriptedAnswer::Pieces(
           {R"({"usertype":2,"stor)",
            R"(agesize":5,"expiredate":"2026-1-1","balance":"1","trafficsize":3})"},
           30ms),
       {WithText(ui, u"2<;>5<;>3<;>1<;>")},
       {WithText(oi, u"2<;>2026-1-1<;>")}},
      {"other order, nested, unknown and repeated members",
       ScriptedAnswer::Body(
           R"({"expiredate":"x","balance":"0.5","extra":{"usertype":9},)"
           R"("trafficsize":4,"storagesize":8,"usertype":1,"expiredate":"2027-2-2"})"),
       {WithText(ui, u"1<;>8<;>4<;>0.5<;>")},
       {WithText(oi, u"1<;>2027-2-2<;>")}},
      {"names differing in case",
       ScriptedAnswer::Body(R"({"UserType":1,"Balance":"2","ExpireDate":"y"})"),
       {WithText(ui, u"<;><;><;><;>")},
       {WithText(oi, u"<;><;>")}},
      {"two bytes",
       ScriptedAnswer::Body("-1"),
       {Values(ui, 0, -1)},
       {Values(oi, 0, -1)}},
      {"one byte", ScriptedAnswer::Body("0"), {Values(ui, 0, 0)}, {Values(oi, 0, 0)}},
      {"three bytes are no short answer",
       ScriptedAnswer::Body("100"),
       {WithText(ui, u"<;><;><;><;>")},
       {WithText(oi, u"<;><;>")}},
      {"not JSON",
       ScriptedAnswer::Body("<html>Service unavailable</html>"),
       {WithText(ui, u"<;><;><;><;>")},
       {WithText(oi, u"<;><;>")}},
      {"status 500 with a body",
       ScriptedAnswer::Body("server error", 500),
       {Failed(500), Failed(-1)},
       {Failed(500), Failed(-1)}},
      {"status 500 without a body",
       ScriptedAnswer::NoBody(500),
       {Failed(500), Failed(-1)},
       {Failed(500), Failed(-1)}},
      {"status 200 without a body",
       ScriptedAnswer::NoBody(),
       {Values(ui, 0, 0)},
       {Values(oi, 0, 0)}},
  };
  // Joined in the order of the cases: the two with status 500 add two messages each, so ten
  // answers give twelve messages.
  std::vector<std::string> expected;
  for (const AnswerCase& c : cases) {
    // Each answer serves one request, so the n-th request below gets the n-th case.
    Services().Script(op.service, op.path, c.answer, 1);
    const auto& mine = op.message == WM_NETSDK_USERINFO ? c.userInfo : c.office;
    expected.insert(expected.end(), mine.begin(), mine.end());
  }
  // Issued back to back: each waits for the one before, and each request's
  // messages carry its own answer.
  for (std::size_t i = 0; i < std::size(cases); ++i) op.request(u"1001");
  EXPECT_EQ(Describe(WaitForRecordMessages(expected.size())), expected);
  // One request per call: a status of 500 is not tried again.
  EXPECT_EQ(Services().RequestsTo(op.service, op.path).size(), std::size(cases));
}

// The text arrives as UTF-8 and passes through the ANSI code page on its way to the host, so
// characters the code page lacks are lost.
TEST_P(RecordOperationTest, AnswerIsReadInTheAnsiCodePage) {
  const RecordOperation& op = GetParam();
  // UTF-8 of U+4E2D U+6587 in both text members.
  const ScriptedAnswer answer = ScriptedAnswer::Body(
      "{\"usertype\":1,\"balance\":\"\xE4\xB8\xAD\xE6\x96\x87\",\"expiredate\":"
      "\"\xE4\xB8\xAD\xE6\x96\x87\"}");
  // The same bytes answer both requests, which leaves the code page as the only difference.
  Services().Script(op.service, op.path, answer, 2);
  const bool user = op.message == WM_NETSDK_USERINFO;

  platform::SetTestSwitch(platform::TestSwitch::AnsiCodePage, 936);
  op.request(u"1001");
  // The first message must have arrived before the code page changes; otherwise its text might be
  // converted under the second one.
  ASSERT_EQ(WaitForRecordMessages(1).size(), 1u);
  // Code page 1252 has neither character.
  platform::SetTestSwitch(platform::TestSwitch::AnsiCodePage, 1252);
  op.request(u"1001");
  EXPECT_EQ(Describe(WaitForRecordMessages(2)),
            (std::vector<std::string>{
                WithText(op.message, user ? u"1<;><;><;>\u4E2D\u6587<;>" : u"1<;>\u4E2D\u6587<;>"),
                WithText(op.message, user ? u"1<;><;><;>?\?<;>" : u"1<;>?\?<;>")}));
}

// The last argument names each instance after its operation, giving for example
// Operations/RecordOperationTest.AnswerForms/UserInfo. GoogleTest accepts only letters, digits and
// underscores there, which limits what `name` may contain.
INSTANTIATE_TEST_SUITE_P(Operations, RecordOperationTest,
                         ::testing::Values(kUserInfo, kOfficeUserInfo),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(MembershipTest, UserAndOfficeRequestsRunAtTheSameTime) {
  // Each service answers only once the other request has arrived too; had
  // the two run one after the other, the first would give up and answer
  // with no record.
  // Shared with the responders, which may still hold it after the test body.
  struct Meeting {
    std::mutex lock;
    std::condition_variable arrived;
    int count = 0;
  };
  // Each responder holds its own reference, so the lock and the condition live as long as the last
  // of them.
  auto meeting = std::make_shared<Meeting>();
  // Builds a responder for each service around the same meeting. The body is copied into it, since
  // the responder runs after this call has returned.
  auto meetThenAnswer = [meeting](std::string body) {
    return [meeting, body](const ReceivedRequest&) {
      std::unique_lock guard(meeting->lock);
      ++meeting->count;
      meeting->arrived.notify_all();
      // The first request waits here with the lock released; the second finds the count at 2 and
      // goes straight on. The condition is tested again on each wake-up, so a spurious one doesn't
      // count as a meeting. The five seconds stay well below the 20 of the message wait, so a
      // failed meeting shows as a wrong record.
      const bool met = meeting->arrived.wait_for(guard, std::chrono::seconds(5),
                                                 [&] { return meeting->count >= 2; });
      return ScriptedAnswer::Body(met ? body : "alone");
    };
  };
  Services().ScriptWith(
      Service::Reader, kUserInfo.path,
      meetThenAnswer(R"({"usertype":2,"storagesize":1,"trafficsize":1,"balance":"1"})"), 1);
  Services().ScriptWith(Service::Pay, kOfficeUserInfo.path,
                        meetThenAnswer(R"({"usertype":3,"expiredate":"2031-3-3"})"), 1);
  NetSDK_GetUserInfo(u"1001");
  NetSDK_GetOfficeUserInfo(u"1001");
  std::vector<RecordedMessage> messages = WaitForRecordMessages(2);
  ASSERT_EQ(messages.size(), 2u);
  // Either answer may arrive first, so the pair is put into a fixed order before the comparison.
  if (messages[0].number != WM_NETSDK_USERINFO) std::swap(messages[0], messages[1]);
  EXPECT_EQ(Describe(messages),
            (std::vector<std::string>{WithText(WM_NETSDK_USERINFO, u"2<;>1<;>1<;>1<;>"),
                                      WithText(WM_NETSDK_OFFICEUSERINFO, u"3<;>2031-3-3<;>")}));
}

TEST_F(MembershipTest, SetUserIdReplacesTheCurrentUserWithoutAManager) {
  // Ends the library that the fixture's set-up started, so that the calls below find no manager.
  NetSDK_CleanUp();
  NetSDK_GetUserInfo(u"ignored");  // no manager: nothing happens
  // Each clearing case follows one that stored a text, so a call that did nothing would leave the
  // old text and be noticed. A null pointer clears the user just as an empty text does. The last
  // case is stored as the two bytes that code page 936 has for the character.
  const struct {
    const NetChar* text;
    unsigned codePage;
    std::string stored;
  } cases[] = {
      {u"abc", 0, "abc"},           {u"", 0, ""}, {u"x", 0, "x"}, {nullptr, 0, ""},
      {u"\u4E2D", 936, "\xD6\xD0"},
  };
  for (const auto& c : cases) {
    // Set before the call, because the text is converted under the code page in force when the
    // user is stored.
    platform::SetTestSwitch(platform::TestSwitch::AnsiCodePage, c.codePage);
    NetSDK_SetUserID(c.text);
    EXPECT_EQ(CurrentUserId(), c.stored);
  }
  // Back to the value of the plain cases, so that the request below does not run under 936.
  platform::SetTestSwitch(platform::TestSwitch::AnsiCodePage, 0);

  // Starts the library again, so that a request can show what had become of the earlier call.
  InitLibrary();
  NetSDK_GetUserInfo(u"sent");
  ASSERT_EQ(WaitForRecordMessages(1).size(), 1u);
  const std::vector<ReceivedRequest> requests =
      Services().RequestsTo(Service::Reader, kUserInfo.path);
  // Exactly one: the call made without a manager was dropped, not kept for the new one.
  ASSERT_EQ(requests.size(), 1u);
  // The identifier is the one passed in, not the current user left over from the last case.
  EXPECT_EQ(requests[0].Value("userid"), "sent");
}

}  // namespace
}  // namespace orvu
