// NetSDK_Pay and NetSDK_GetCrypto, decrypted by the reference pay service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/text_convert.h"
#include "net/service_endpoints.h"
#include "orvumember/netsdk.h"
#include "platform/test_control.h"
#include "workers/current_user.h"
#include "tests/support/reference_services.h"
#include "tests/support/unresolvable.h"

namespace orvu {
namespace {

using testing::LibraryTest;
using testing::RecordedMessage;
using testing::Service;

std::string Narrow(const std::u16string& text) { return WideToUtf8(WideString(text)); }

// The search resumes one character past each hit, so overlapping hits would count too: "aaa" holds
// "aa" twice. "%2B" cannot overlap itself, so for it this is the plain number of escapes.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

class PayTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so no test starts before startup
    // has settled.
    ASSERT_TRUE(SettleStartup());
  }

  // The payment messages, once `count` messages have arrived.
  std::vector<RecordedMessage> PaymentMessages(std::size_t count) {
    std::vector<RecordedMessage> payments;
    // The count covers messages of every number and the filter comes after it, so the result can
    // be shorter than asked for. Callers check its size before they index it.
    for (const RecordedMessage& message : Host().WaitForMessages(count)) {
      if (message.number == WM_NETSDK_WEBPAGE) payments.push_back(message);
    }
    return payments;
  }

  std::string PagePrefix() { return Services().BaseUrl(Service::Pay) + "gotopay_V2?userInfo="; }
};

TEST_F(PayTest, PageAddressCarriesTheEncryptedUserTextInCallOrder) {
  struct Case {
    std::string userId;
    std::u16string packageId;
  };
  // The package identifier is kept by the worker but never sent.
  const std::vector<Case> cases = {{"10086", u"2"}, {"", u""}, {"10086", u"1"}};
  // The calls follow each other without a wait and the messages are matched to them by index,
  // which is what proves the order. Cases 0 and 2 share a user id so that their addresses can be
  // compared at the end.
  for (const Case& c : cases) {
    SetCurrentUserId(c.userId);
    NetSDK_Pay(c.packageId.c_str());
  }
  const auto payments = PaymentMessages(cases.size());
  ASSERT_EQ(payments.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(payments[i].lParam, 2);
    ASSERT_TRUE(payments[i].hasText);
    const std::string address = Narrow(payments[i].text);
    // A backward search from position 0 can match only at the start, so this is a prefix test. It
    // must be fatal, because substr below throws when the address is shorter than the prefix.
    ASSERT_EQ(address.rfind(PagePrefix(), 0), 0u) << address;
    const std::string encrypted = address.substr(PagePrefix().size());
    EXPECT_EQ(encrypted.find('+'), std::string::npos);
    // The signature is made over the text with its trailing ampersand and follows it directly. An
    // empty user gives "userid=&ver=1.0&".
    const std::string params = "userid=" + cases[i].userId + "&ver=1.0&";
    EXPECT_EQ(Services().Decrypt(encrypted), params + Services().Sign(params));
  }
  // The same user text, encrypted twice: the random padding differs.
  EXPECT_NE(payments[0].text, payments[2].text);
}

TEST_F(PayTest, UserIdIsTheOneCurrentAtTheCall) {
  SetCurrentUserId("u-17");
  NetSDK_Pay(u"1");
  // No wait comes between the call and this change, so a worker that read the id late could send
  // u-18.
  SetCurrentUserId("u-18");
  const auto payments = PaymentMessages(1);
  ASSERT_EQ(payments.size(), 1u);
  const std::string address = Narrow(payments[0].text);
  ASSERT_EQ(address.rfind(PagePrefix(), 0), 0u) << address;
  const std::string params = "userid=u-17&ver=1.0&";
  EXPECT_EQ(Services().Decrypt(address.substr(PagePrefix().size())), params + Services().Sign(params));
}

TEST_F(PayTest, MessageArrivesWithoutAReachablePayService) {
  ServiceEndpoints endpoints = Services().Endpoints();
  endpoints.payBase = std::string("http://") + testing::kUnresolvableHost + "/pay/";
  OverrideEndpointsForTesting(endpoints);
  SetCurrentUserId("7");
  NetSDK_Pay(u"3");
  const auto payments = PaymentMessages(1);
  ASSERT_EQ(payments.size(), 1u);
  EXPECT_EQ(Narrow(payments[0].text).rfind(endpoints.payBase + "gotopay_V2?userInfo=", 0), 0u);
  // No request may be recorded: the address is built without asking the pay service.
  EXPECT_TRUE(Services().Requests().empty());
}

// Each case: the identifiers, and the number of RSA blocks their plain
// text needs under this build's modulus.
TEST(GetCryptoTest, EncryptsTheExactPlainTextWithinTheDocumentedLength) {
  testing::ReferenceServices services;
  // 65001 is UTF-8, so the package's narrow bytes are those in packageUtf8. The four Chinese
  // characters count as 12 bytes in the lengths below.
  platform::SetTestSwitch(platform::TestSwitch::AnsiCodePage, 65001);
  struct Case {
    std::string userId;
    std::u16string packageId;
    std::string packageUtf8;
    std::size_t blocks;
  };
  const std::vector<Case> cases = {
      {"10086", u"1001", "1001", 1},
      {"", u"", "", 1},  // no user, no package: both values empty, no default
      {"u", u"\u4f1a\u5458\u5e74\u5361", "\xe4\xbc\x9a\xe5\x91\x98\xe5\xb9\xb4\xe5\x8d\xa1", 1},
      {std::string(30, '9'), std::u16string(60, u'm'), std::string(60, 'm'), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packageUtf8);
    SetCurrentUserId(c.userId);
    const std::size_t capacity =
        NETSDK_GETCRYPTO_BUFFER_CAPACITY(c.userId.size(), c.packageUtf8.size());
    // The 64 spare units keep a small overrun inside the vector, where the filler at index
    // capacity reveals it.
    std::vector<NetChar> first(capacity + 64, u'#');
    std::vector<NetChar> second(capacity + 64, u'#');
    NetSDK_GetCrypto(first.data(), c.packageId.c_str());
    NetSDK_GetCrypto(second.data(), c.packageId.c_str());

    const std::string text = Narrow(first.data());
    EXPECT_LE(text.size() + 1, capacity);
    EXPECT_EQ(first[capacity], u'#');  // nothing written past the documented size
    EXPECT_EQ(text.find('+'), std::string::npos);
    // 4 * ceil(blocks * 128 / 3) Base64 characters, each "+" two longer.
    const std::size_t base64 = 4 * ((c.blocks * NETSDK_RSA_MODULUS_BYTES + 2) / 3);
    // The first case has 70 + 5 + 4 = 79 bytes and needs one block, the last has 70 + 30 + 60 =
    // 160 and needs two.
    EXPECT_EQ(NETSDK_RSA_BLOCKS(70 + c.userId.size() + c.packageUtf8.size()), c.blocks);
    // With a modulus of 128 bytes one block gives 172 characters and two give 344. Three escapes
    // would turn 172 into 178.
    EXPECT_EQ(text.size(), base64 + 2 * Count(text, "%2B"));

    const std::string params =
        "userid=" + c.userId + "&ver=1.0&ch=12310&mealid=" + c.packageUtf8 + "&";
    EXPECT_EQ(services.Decrypt(text), params + services.Sign(params));
    EXPECT_NE(text, Narrow(second.data()));
  }
  NetSDK_GetCrypto(nullptr, u"1");  // a missing buffer: nothing happens
  // The user id and the switch outlive this test, so both are put back. The loop uses only
  // non-fatal checks, so a failed case still gets here.
  SetCurrentUserId("");
  platform::SetTestSwitch(platform::TestSwitch::AnsiCodePage, 0);
}

}  // namespace
}  // namespace orvu
