// The transport's multipart upload against the reference pay service,
// which logs every part of the upload as it received it.
#include <gtest/gtest.h>

#include <chrono>

#include "net/transport.h"
#include "net/service_endpoints.h"
#include "platform/test_control.h"
#include "tests/support/reference_services.h"
#include "tests/support/transfer_code.h"
#include "tests/support/unresolvable.h"

namespace orvu {
namespace {

using testing::ScriptedAnswer;
using testing::Service;
using testing::TransferCode;

// The library is started only for its libcurl start-up; the reward fetch
// it brings is settled before each test looks at the log.
class TransportPostTest : public testing::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    ASSERT_TRUE(SettleStartup());
  }
  std::string UploadAddress() { return Services().BaseUrl(Service::Pay) + "userfeedback"; }
};

TEST_F(TransportPostTest, SendsTheTwoPartsWithTheirNamesTypesAndBytes) {
  struct Case {
    const char* label;
    std::string text;
    std::string sentText;  // the text part ends at the first zero byte
    std::string bytes;     // the file part ends where its length says
    std::string fileName;
  };
  const std::vector<Case> cases = {
      {"plain", "userid=0&filetype=1&filenum=7&contact=c&feedbackcontent=hello",
       "userid=0&filetype=1&filenum=7&contact=c&feedbackcontent=hello",
       std::string("\x00\x01zero\x00bytes\xff", 13), "report.bin"},
      {"empty text, no file", "", "", "", ""},
      {"text with a zero byte", std::string("before\0after", 12), "before", "x", "a b.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Services().ClearRequests();
    EXPECT_EQ(TransferCode(Transport().PostForm(UploadAddress(), c.text, c.bytes, c.fileName)), 0);
    const auto requests = Services().RequestsTo(Service::Pay, "userfeedback");
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.rawQuery, "");
    EXPECT_EQ(request.contentType.rfind("multipart/form-data; boundary=", 0), 0u)
        << request.contentType;
    ASSERT_EQ(request.parts.size(), 2u);
    EXPECT_EQ(request.parts[0].name, "SuggestText");
    EXPECT_EQ(request.parts[0].contentType, "application/text");
    EXPECT_EQ(request.parts[0].fileName, "");
    EXPECT_EQ(request.parts[0].bytes, c.sentText);
    EXPECT_EQ(request.parts[1].name, "FileData");
    EXPECT_EQ(request.parts[1].contentType, "application/binary");
    EXPECT_EQ(request.parts[1].fileName, c.fileName);
    EXPECT_EQ(request.parts[1].bytes, c.bytes);
  }
}

TEST_F(TransportPostTest, LargeFileDataArrivesWhole) {
  std::string bytes(3 * 524288 + 17, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 251);
  ASSERT_EQ(TransferCode(Transport().PostForm(UploadAddress(), "t", bytes, "big.dat")), 0);
  const auto requests = Services().RequestsTo(Service::Pay, "userfeedback");
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_EQ(requests[0].parts.size(), 2u);
  EXPECT_TRUE(requests[0].parts[1].bytes == bytes);
}

TEST_F(TransportPostTest, TransportFailuresGiveMinusOneOrTwentyEight) {
  const std::string unresolvable =
      std::string("http://") + testing::kUnresolvableHost + "/pay/userfeedback";
  EXPECT_EQ(TransferCode(Transport().PostForm(unresolvable, "t", "b", "f")), -1);

  // 30 s divided by 100: the upload gives up after 300 ms.
  platform::SetTestSwitch(platform::TestSwitch::TimeDivisor, 100);
  Services().Script(Service::Pay, "userfeedback", ScriptedAnswer::Stall(std::chrono::seconds(5)));
  EXPECT_EQ(TransferCode(Transport().PostForm(UploadAddress(), "t", "b", "f")), 28);
}

}  // namespace
}  // namespace orvu
