#include "workers/request_fields.h"

#include <algorithm>

#include "codec/build_settings.h"
#include "codec/crypto.h"
#include "workers/machine_identity.h"
#include "codec/text_convert.h"
#include "platform/clock.h"

namespace orvu {
namespace {

const char* StoredSigningText(SigningKey key) {
  const unsigned char* stored = key == SigningKey::PayService
                                    ? build_settings::kScrambledPaySigningText
                                    : build_settings::kScrambledSigningKey;
  return reinterpret_cast<const char*>(stored);
}

}  // namespace

void AppendField(std::string& text, const std::string& name, const std::string& value) {
  text += name;
  text += '=';
  text += value;
  text += '&';
}

std::string BuildCommonAccountBlock(const std::string& account) {
  const MachineFields machine = GetMachineFields();  // one look at the registry for both
  std::string block;
  AppendField(block, "mid", machine.mid);
  AppendField(block, "os", machine.os);
  AppendField(block, "email", account);
  AppendField(block, "ver", "1.1");
  AppendField(block, "ch", "tavrolink");
  return block;
}

std::string BuildExternalLoginBlock() {
  const MachineFields machine = GetMachineFields();  // one look at the registry for both
  std::string block;
  AppendField(block, "mid", machine.mid);
  AppendField(block, "os", machine.os);
  AppendField(block, "ver", kClientVersion);
  AppendField(block, "ch", kClientChannel);
  AppendField(block, "reg_type", "1");
  return block;
}

std::string SignParams(std::string params, SigningKey key) {
  // The plain signing text exists only inside this call, in one buffer
  // that is wiped: it is never converted or copied. It is ASCII (the
  // build's settings check that), so its UTF-8 form is itself, and the
  // parameter text ends at a character boundary (its "&", or it is
  // empty): the UTF-8 form of the two together is the parameters' form
  // followed by the signing text.
  std::string signingText = XorText(StoredSigningText(key), build_settings::kSigningKeyScramble);
  const ScopedWipe wipeSigningText(signingText);
  return "flag=" + Md5Hex(AnsiToUtf8(params), signingText);
}

EncryptedForm EncryptSignedText(const std::string& signedText, const std::string& modulusText,
                                const KeepGoing& keepGoing) {
  std::string cipher;
  // A failure leaves the chunks encrypted before it in `cipher`.
  const bool whole = RsaEncrypt(AnsiToWide(signedText), modulusText, cipher, keepGoing);
  return {EscapePlusSigns(Base64Encode(cipher)), whole};
}

std::string EscapePlusSigns(std::string base64) {
  // One pass into a new text: replacing in place moves the whole rest of
  // the text for every sign, which grows with the square of its length.
  std::string escaped;
  escaped.reserve(base64.size() + 2 * static_cast<std::size_t>(
                                          std::count(base64.begin(), base64.end(), '+')));
  for (const char c : base64) {
    if (c == '+') {
      escaped += "%2B";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::span<const std::string_view> RequestFieldNames() {
  static constexpr std::string_view kNames[] = {
      "mid",      "os",       "email",    "ver",    "ch",       "reg_type", "password",
      "product",  "nickname", "reg_key",  "log_key", "state",   "userid",   "log_type",
      "validatecode", "newpwd", "time",   "mealid", "userInfo", "paraInfo", "flag"};
  return kNames;
}

std::string LocalTimeText() {
  const std::tm now = platform::LocalTimeNow();
  char text[64];
  std::snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d", now.tm_year + 1900, now.tm_mon + 1,
                now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
  return text;
}

}  // namespace orvu
