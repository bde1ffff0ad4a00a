// The diagnostic log over a whole journey at level debug: the lines a host
// developer reads to find out why something failed (a refused connection,
// a time-out, a status other than 200, operations dropped at clean-up, each
// message and what became of it), and nowhere in the file any value of the
// journey: no password or its digest, no key or signing text, no e-mail
// address, no query value, no text the user typed, no file content.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/crypto.h"
#include "codec/text_convert.h"
#include "net/service_endpoints.h"
#include "orvumember/netsdk.h"
#include "platform/test_control.h"
#include "tests/support/dev_settings.h"
#include "tests/support/loopback_port.h"
#include "tests/support/reference_services.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scratch_folder.h"

namespace orvu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RecordedMessage;
using testing::ScopedEnvironment;
using testing::ScriptedAnswer;
using testing::Service;

// The 15-second transfer time-out becomes half a second.
constexpr unsigned kDivisor = 30;

const std::string kEmail = "journey.member@orvu.test";
const std::string kPassword = "Journey-Pass-1";
const std::string kNewPassword = "Journey-Pass-2";
const std::string kNickname = "JourneyNick";
const std::string kFeedbackText = "the toolbar vanished after the update";
const std::string kContact = "journey.contact@orvu.test";
const std::string kFileContent = "attachment-content-that-must-stay-private";

std::u16string Wide(const std::string& text) { return Utf8ToWide(text); }

class LogJourneyTest : public testing::LibraryTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.empty());
    log_.emplace("ORVUMEMBER_LOG", logFile_.string());
    level_.emplace("ORVUMEMBER_LOG_LEVEL", "debug");
    platform::SetTestSwitch(platform::TestSwitch::TimeDivisor, kDivisor);
    LibraryTest::SetUp();
    ASSERT_TRUE(SettleStartup());
  }
  void TearDown() override {
    LibraryTest::TearDown();
    log_.reset();
    level_.reset();
  }

  std::optional<RecordedMessage> Await(std::size_t& from, std::uint32_t number,
                                       std::intptr_t lParam = -1) {
    return Host().AwaitMessage(from, number, lParam);
  }

  std::string ReadLog() const {
    std::ifstream in(logFile_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The lines that hold every one of `parts`.
  static std::vector<std::string> LinesWith(const std::string& log,
                                            std::initializer_list<std::string> parts) {
    std::vector<std::string> found;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      bool all = true;
      for (const auto& part : parts) all = all && line.find(part) != std::string::npos;
      if (all) found.push_back(line);
    }
    return found;
  }

  testing::ScratchFolder scratch_{"orvu-diagnostic-log"};
  const fs::path& folder_ = scratch_.Path();
  const fs::path logFile_ = folder_ / "orvumember.log";
  std::optional<ScopedEnvironment> log_;
  std::optional<ScopedEnvironment> level_;
};

TEST_F(LogJourneyTest, AJourneyLogsWhatFailedAndNoValue) {
  std::size_t seen = 0;
  const auto email = Wide(kEmail);

  // The successful part of the journey.
  NetSDK_Register(email.c_str(), Wide(kPassword).c_str(), Wide(kNickname).c_str());
  ASSERT_TRUE(Await(seen, WM_NETSDK_REGISTER));
  NetSDK_Login(email.c_str(), Wide(kPassword).c_str());
  const auto login = Await(seen, WM_NETSDK_LOGIN);
  ASSERT_TRUE(login);
  const auto account = Services().FindAccount(kEmail);
  ASSERT_TRUE(account);
  const auto userId = Wide(account->userId);
  NetSDK_GetUserInfo(userId.c_str());
  ASSERT_TRUE(Await(seen, WM_NETSDK_USERINFO));
  NetSDK_GetOfficeUserInfo(userId.c_str());
  ASSERT_TRUE(Await(seen, WM_NETSDK_OFFICEUSERINFO));
  NetSDK_Pay(u"2");
  ASSERT_TRUE(Await(seen, WM_NETSDK_WEBPAGE, 2));
  std::u16string crypto(NETSDK_GETCRYPTO_BUFFER_CAPACITY(16, 16), u'\0');
  NetSDK_GetCrypto(crypto.data(), u"2");
  NetSDK_GetAuth(email.c_str());
  ASSERT_TRUE(Await(seen, WM_NETSDK_GETAUTH));
  const auto code = Services().VerificationCode(kEmail);
  ASSERT_TRUE(code);
  NetSDK_Verfity(email.c_str(), Wide(*code).c_str());
  NetSDK_ResetPWD(email.c_str(), Wide(kNewPassword).c_str());
  ASSERT_TRUE(Await(seen, WM_NETSDK_RESETPWD));
  NetSDK_Third_Login(THIRD_LOGIN_QQ);
  ASSERT_TRUE(Await(seen, WM_NETSDK_WEBPAGE, THIRD_LOGIN_QQ));
  const fs::path attachment = folder_ / "report.txt";
  std::ofstream(attachment, std::ios::binary) << kFileContent;
  NetSDK_FB_AddAccessory(Wide(attachment.string()).c_str(), false, 1);
  NetSDK_FB_Submit(Wide(kFeedbackText).c_str(), Wide(kContact).c_str());
  ASSERT_TRUE(Await(seen, WM_NETSDK_FEEDBACK, 1));
  NetSDK_Signout(userId.c_str());
  ASSERT_TRUE(Await(seen, WM_NETSDK_LOGGED_OUT));

  // A status other than 200, a time-out and a refused connection.
  Services().Script(Service::Passport, "officeuser_checkEmailReg",
                    ScriptedAnswer::Body("busy", 503), 1);
  NetSDK_CheckEmail(email.c_str());
  const auto status = Await(seen, WM_NETSDK_FAILED);
  ASSERT_TRUE(status);
  EXPECT_EQ(static_cast<std::intptr_t>(status->wParam), 503);
  ASSERT_TRUE(Await(seen, WM_NETSDK_FAILED));  // then -1, as for any answer but 200
  Services().Script(Service::Passport, "officeuser_checkEmailReg", ScriptedAnswer::Stall(3s), 1);
  NetSDK_CheckEmail(email.c_str());
  const auto timedOut = Await(seen, WM_NETSDK_FAILED);
  ASSERT_TRUE(timedOut);
  EXPECT_EQ(static_cast<std::intptr_t>(timedOut->wParam), 28);
  {
    testing::LoopbackPort refusing(testing::LoopbackPort::Mode::Refusing);
    ASSERT_NE(refusing.Port(), 0);
    auto endpoints = Services().Endpoints();
    endpoints.passportBase = "https://127.0.0.1:" + std::to_string(refusing.Port()) + "/passport/";
    OverrideEndpointsForTesting(endpoints);
    NetSDK_CheckEmail(email.c_str());
    const auto refused = Await(seen, WM_NETSDK_FAILED);
    ASSERT_TRUE(refused);
    EXPECT_EQ(static_cast<std::intptr_t>(refused->wParam), -1);
    OverrideEndpointsForTesting(Services().Endpoints());
  }

  // Three record requests while the service stalls: the first runs, the
  // other two wait behind it and are dropped at clean-up.
  Services().Script(Service::Reader, "readeruser_getuserinfo", ScriptedAnswer::Stall(3s));
  NetSDK_GetUserInfo(userId.c_str());
  NetSDK_GetUserInfo(userId.c_str());
  NetSDK_GetUserInfo(userId.c_str());
  ASSERT_FALSE(Services().WaitForRequestsTo(Service::Reader, "readeruser_getuserinfo", 1).empty());
  std::thread cleanUp([] { NetSDK_CleanUp(); });  // the window keeps pumping meanwhile
  cleanUp.join();

  const std::string log = ReadLog();
  SCOPED_TRACE("the log:\n" + log);
  EXPECT_EQ(LinesWith(log, {"log-opened level=debug"}).size(), 1u);
  // Each transfer: operation, service, path, status, bytes, duration.
  EXPECT_FALSE(
      LinesWith(log, {"info ", " transfer op=login service=passport",
                      " path=/passport/officeuser_login ", " status=200 ", " bytes=", " ms="})
          .empty());
  EXPECT_FALSE(LinesWith(log, {" transfer ", "service=reader",
                               "path=/reader/readeruser_getuserinfo", "status=200"})
                   .empty());
  // debug: the query's field names and lengths.
  EXPECT_FALSE(
      LinesWith(log, {" transfer op=login ", " fields=", "email:" + std::to_string(kEmail.size())})
          .empty());
  // The failures, with libcurl's error text.
  EXPECT_EQ(LinesWith(log, {"error ", " transfer ", "path=/passport/officeuser_checkEmailReg",
                            " status=503 "})
                .size(),
            1u);
  EXPECT_EQ(LinesWith(log, {"error ", " transfer ", "path=/passport/officeuser_checkEmailReg",
                            " curl=28 ", "error=\""})
                .size(),
            1u);
  EXPECT_EQ(LinesWith(log, {"error ", " transfer ", "path=/passport/officeuser_checkEmailReg",
                            " curl=7 ", "error=\""})
                .size(),
            1u);
  // The messages and what became of them.
  EXPECT_FALSE(
      LinesWith(log, {" message WM_NETSDK_LOGIN ", "number=34570", "lParam=0", " delivered"})
          .empty());
  EXPECT_EQ(LinesWith(log, {" message WM_NETSDK_FAILED ", "code=503", " delivered"}).size(), 1u);
  // The running record request is ended by the clean-up, and the host
  // hears nothing of it.
  EXPECT_EQ(LinesWith(log, {" transfer op=user-info ", " curl=42 "}).size(), 1u);
  EXPECT_EQ(LinesWith(log, {" message WM_NETSDK_FAILED ", "op=user-info", "code=-1",
                            " given-up reason=clean-up"})
                .size(),
            1u);
  // The two waiting record requests.
  EXPECT_EQ(LinesWith(log, {" dropped ", "op=user-info", "clean-up"}).size(), 2u);

  // Nothing of the journey's values.
  std::vector<std::string> secrets = {kEmail,
                                      kPassword,
                                      Md5Hex(kPassword),
                                      kNewPassword,
                                      Md5Hex(kNewPassword),
                                      kNickname,
                                      kFeedbackText,
                                      kContact,
                                      kFileContent,
                                      *code,
                                      WideToUtf8(crypto.c_str())};
  const auto& keys = testing::BuildDevSettings();
  secrets.insert(secrets.end(), {keys.signingKey, keys.paySigningText, keys.aesKey});
  for (const auto& request : Services().Requests()) {
    secrets.push_back(request.rawQuery);
    secrets.push_back(request.plainText);
    for (const auto& field : request.fields) {
      if (field.value.size() >= 6) secrets.push_back(field.value);  // shorter ones: "1.1", "4"
    }
    for (const auto& part : request.parts) {
      if (part.bytes.size() >= 6) secrets.push_back(part.bytes);
    }
  }
  for (const auto& secret : secrets) {
    if (secret.empty()) continue;
    EXPECT_EQ(log.find(secret), std::string::npos) << "the log holds a value: " << secret;
  }
  // An e-mail address of any kind.
  EXPECT_EQ(log.find('@'), std::string::npos);
}

}  // namespace
}  // namespace orvu
