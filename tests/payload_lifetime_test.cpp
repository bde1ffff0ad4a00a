// A window procedure that runs past the hung-window threshold: the send
// gives up while the host still handles the message, and the text the
// message points to must stay readable until the procedure returns.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "orvumember/netsdk.h"
#include "platform/test_control.h"
#include "tests/support/reference_services.h"

namespace orvu {
namespace {

using namespace std::chrono_literals;
using testing::RecordedMessage;
using testing::ScriptedAnswer;

// The library's waits divided: the five seconds after which a window thread
// that does not pump counts as hung become one.
constexpr unsigned kDivisor = 5;
// Past that threshold.
constexpr auto kLongProcedure = 5000ms / kDivisor + 500ms;

struct SlowCase {
  const char* name;
  std::uint32_t message;     // the message whose procedure runs long
  std::function<void()> start;  // starts the operations that send it
  const char* lastPath;        // the passport path of their last request
  std::size_t requests;         // how many requests go to it
  std::vector<const char*> answers;  // scripted answers of that path, in turn
};

void PrintTo(const SlowCase& slow, std::ostream* out) { *out << slow.name; }

class PayloadLifetimeTest : public testing::LibraryTest,
                            public ::testing::WithParamInterface<SlowCase> {
 protected:
  void SetUp() override {
    platform::SetTestSwitch(platform::TestSwitch::TimeDivisor, kDivisor);
    LibraryTest::SetUp();
  }
};

TEST_P(PayloadLifetimeTest, TheTextStaysWholeWhileALongProcedureReadsIt) {
  ASSERT_TRUE(SettleStartup());
  const SlowCase& slow = GetParam();
  std::mutex lock;
  std::vector<std::u16string> readLate;
  bool first = true;
  Host().SetHandler([&](const RecordedMessage& message) {
    if (message.number != slow.message || !message.hasText) return;
    {
      std::lock_guard guard(lock);
      if (!first) return;
      first = false;
    }
    std::this_thread::sleep_for(kLongProcedure);
    // The whole text, read again at the end of the procedure.
    std::u16string late(reinterpret_cast<const char16_t*>(message.wParam));
    std::lock_guard guard(lock);
    readLate.push_back(std::move(late));
  });
  for (const char* answer : slow.answers) {
    Services().Script(testing::Service::Passport, slow.lastPath, ScriptedAnswer::Body(answer), 1);
  }
  slow.start();
  EXPECT_EQ(Services()
                .WaitForRequestsTo(testing::Service::Passport, slow.lastPath, slow.requests,
                                   kLongProcedure + 20s)
                .size(),
            slow.requests);
  // Later messages find the host hung and are lost.
  const std::vector<RecordedMessage> messages = Host().WaitForMessages(1, kLongProcedure + 20s);
  ASSERT_FALSE(messages.empty());
  ASSERT_TRUE(messages[0].hasText);
  std::lock_guard guard(lock);
  ASSERT_EQ(readLate.size(), 1u);
  EXPECT_EQ(readLate[0], messages[0].text);
  EXPECT_FALSE(readLate[0].empty());
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, PayloadLifetimeTest,
    ::testing::Values(
        // The login answer's text lives only for its send.
        SlowCase{"QqLoginAnswer", WM_NETSDK_WEBPAGE, [] { NetSDK_Third_Login(THIRD_LOGIN_QQ); },
                 "officeuser_qqlogin", 1, {}},
        // The account worker's text is replaced by its next answer, which
        // comes while the host still reads the first.
        SlowCase{"AccountTextReplacedByTheNextAnswer", WM_NETSDK_CHECKEMAIL,
                 [] {
                   NetSDK_CheckEmail(u"a@example.test");
                   NetSDK_CheckEmail(u"b@example.test");
                 },
                 "officeuser_checkEmailReg", 2,
                 {"1&1", "0&an answer longer than the first, in a buffer of its own"}}),
    [](const ::testing::TestParamInfo<SlowCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace orvu
