// The request format: fields, the two blocks, the signature and the
// encrypted form, checked the way a service checks them.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <ctime>
#include <regex>
#include <string>

#include "codec/crypto.h"
#include "workers/request_fields.h"
#include "platform/test_control.h"
#include "tests/support/dev_settings.h"
#include "tests/support/rsa_keys.h"
#include "tests/support/scoped_registry.h"

namespace orvu {
namespace {

using testing::BuildDevSettings;

// MD5 computed here, independently of the library.
std::string Md5Of(const std::string& bytes) {
  // EVP_MAX_MD_SIZE fits the longest digest OpenSSL makes. EVP_Digest stores the real length, 16
  // for MD5, so the loop below yields 32 hex digits.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first, and both halves are written even when zero: the byte 0x0A becomes "0a".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

class RequestParamsTest : public ::testing::Test {
 protected:
  // Some tests switch the code page to 936. TearDown also runs when an ASSERT leaves a test early,
  // so the setting cannot leak into the next test.
  void TearDown() override { platform::SetTestSwitch(platform::TestSwitch::AnsiCodePage, 0); }
  // "smac" is the machine text behind "mid": the blocks carry its MD5, not the text itself.
  testing::ScopedRegistry registry_{"[HKEY_CURRENT_USER\\Software\\devazed\\cfg]\n\"smac\"=\"fixed-machine\"\n"};
};

TEST_F(RequestParamsTest, AppendFieldInsertsValuesUnescaped) {
  std::string text;
  AppendField(text, "email", "a&b=c #d");
  // An empty value still writes its name, "=" and the closing "&".
  AppendField(text, "ver", "");
  EXPECT_EQ(text, "email=a&b=c #d&ver=&");
}

TEST_F(RequestParamsTest, BlocksCarryTheMachineAndFixedValuesInOrder) {
  const std::string mid = Md5Of("fixed-machine");
  EXPECT_EQ(BuildCommonAccountBlock("user&x@example.test"),
            "mid=" + mid + "&os=Windows7&email=user&x@example.test&ver=1.1&ch=tavrolink&");
  EXPECT_EQ(BuildExternalLoginBlock(), "mid=" + mid + "&os=Windows7&ver=1.0&ch=12310&reg_type=1&");
}

TEST_F(RequestParamsTest, SignatureCoversTheFinalAmpersandAndTheUtf8Form) {
  const auto& settings = BuildDevSettings();
  platform::SetTestSwitch(platform::TestSwitch::AnsiCodePage, 936);
  struct Case {
    std::string params;     // ANSI (936)
    std::string utf8;       // what the digest is taken over, before the signing text
    SigningKey key;
    std::string signingText;
  };
  // Empty parameters still get a flag, taken over the signing text alone. The 936 bytes C4 E3 must
  // be digested as E4 BD A0, and the last row checks that the key argument selects the other
  // signing text.
  const Case cases[] = {
      {"mid=m&email=a&b&", "mid=m&email=a&b&", SigningKey::Request, settings.signingKey},
      {"", "", SigningKey::Request, settings.signingKey},
      {"nick=\xC4\xE3&", "nick=\xE4\xBD\xA0&", SigningKey::Request, settings.signingKey},
      {"userid=7&", "userid=7&", SigningKey::PayService, settings.paySigningText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    const std::string pair = SignParams(c.params, c.key);
    // The signing text follows the parameters with no separator. The result is "flag=" plus 32
    // digits, 37 characters, and has no "&" of its own.
    EXPECT_EQ(pair, "flag=" + Md5Of(c.utf8 + c.signingText));
    EXPECT_EQ(pair.find('&'), std::string::npos);
  }
  // One missing final "&" gives another digest, so callers must sign exactly the text they send.
  EXPECT_NE(SignParams("a=1&", SigningKey::Request), SignParams("a=1", SigningKey::Request));
  EXPECT_NE(SignParams("a=1&", SigningKey::Request), SignParams("a=1&", SigningKey::PayService));
}

TEST_F(RequestParamsTest, EscapePlusSignsWritesEveryPlusAsPercent2B) {
  // "/" and "=" stay as they are; pluses at the start, at the end and side by side are each
  // replaced.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"ab+c/d==", "ab%2Bc/d=="}, {"abc/d==", "abc/d=="}, {"++", "%2B%2B"}, {"", ""},
               {"+a+", "%2Ba%2B"}};
  for (const auto& c : cases) EXPECT_EQ(EscapePlusSigns(c.in), c.out);
}

// As a service reads it: "%2B" back to "+", Base64, split every k bytes, decrypt.
TEST_F(RequestParamsTest, EncryptedFormDecryptsToTheSignedTextWithThePrivateKey) {
  platform::SetTestSwitch(platform::TestSwitch::AnsiCodePage, 936);
  std::string params = BuildCommonAccountBlock("\xC4\xE3@example.test");  // 你 in 936
  AppendField(params, "userid", "42");
  for (int i = 0; i < 12; ++i) AppendField(params, "pad" + std::to_string(i), "value");
  // The flag comes last because it covers every field before it. The text is 273 bytes here and
  // 274 in UTF-8, which makes chunks of 117, 117 and 40.
  const std::string signedText = params + SignParams(params, SigningKey::Request);
  ASSERT_GT(signedText.size(), 117u * 2);  // three chunks under the 1024-bit key

  // The same text with 你 in UTF-8, as the service reads it.
  std::string utf8SignedText = signedText;
  // Two bytes become three. The flag needs no change, since it was already taken over the UTF-8
  // form.
  utf8SignedText.replace(utf8SignedText.find("\xC4\xE3"), 2, "\xE4\xBD\xA0");

  const std::string modulus = GetModulusText();
  const EncryptedForm firstForm = EncryptSignedText(signedText, modulus);
  const EncryptedForm secondForm = EncryptSignedText(signedText, modulus);
  EXPECT_TRUE(firstForm.whole);
  EXPECT_TRUE(secondForm.whole);
  const std::string& first = firstForm.text;
  const std::string& second = secondForm.text;
  EXPECT_NE(first, second);  // random padding
  for (const std::string& form : {first, second}) {
    EXPECT_EQ(form.find('+'), std::string::npos);
    EXPECT_TRUE(std::regex_match(form, std::regex("([A-Za-z0-9/=]|%2B)+")));
    const auto plain = testing::DecryptParamsForm(form, BuildDevSettings().privateKeyPath);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, utf8SignedText);
  }
  // "%" is not in the Base64 alphabet, so the escapes are undone before decoding.
  const auto cipher = testing::Base64Decode(
      std::regex_replace(first, std::regex("%2B"), "+"));
  ASSERT_TRUE(cipher);
  // Each of the three chunks becomes one block as long as the 1024-bit modulus: 3 * 128 = 384.
  EXPECT_EQ(cipher->size(), 384u);
}

TEST_F(RequestParamsTest, UnusableModulusIsReportedWithTheEmptyFormItMade) {
  const EncryptedForm form = EncryptSignedText("a=1&flag=00", "not a number");
  EXPECT_FALSE(form.whole);
  EXPECT_EQ(form.text, "");  // nothing was encrypted before the failure
}

// Read back as a local time, the text names a moment between the two
// clock readings around the call.
TEST_F(RequestParamsTest, LocalTimeTextIsTheLocalTimeWithoutLeadingZeros) {
  // Two readings allow for the clock ticking during the call; comparing with a single one could
  // fail at a second's edge.
  const std::time_t before = std::time(nullptr);
  const std::string text = LocalTimeText();
  const std::time_t after = std::time(nullptr);
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(
      text, parts, std::regex(R"(([1-9]\d{3})-([1-9]\d*)-([1-9]\d*) (0|[1-9]\d*):(0|[1-9]\d*):(0|[1-9]\d*))")))
      << text;
  std::tm read{};
  // std::tm counts years from 1900 and months from 0, so 2024-3 is stored as 124 and 2.
  read.tm_year = std::stoi(parts[1]) - 1900;
  read.tm_mon = std::stoi(parts[2]) - 1;
  read.tm_mday = std::stoi(parts[3]);
  read.tm_hour = std::stoi(parts[4]);
  read.tm_min = std::stoi(parts[5]);
  read.tm_sec = std::stoi(parts[6]);
  // -1 lets mktime work out whether daylight saving applies; a fixed 0 would put summer times an
  // hour off.
  read.tm_isdst = -1;
  const std::time_t named = std::mktime(&read);
  EXPECT_GE(named, before) << text;
  EXPECT_LE(named, after) << text;
}

}  // namespace
}  // namespace orvu
