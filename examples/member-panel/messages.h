// Reading the library's message payloads and saying what their codes mean.
// Nothing here trusts a payload: a null, empty or odd text gives an answer
// the panel can show, never a crash.
#ifndef MEMBER_PANEL_MESSAGES_H
#define MEMBER_PANEL_MESSAGES_H

#include <orvumember/netsdk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace panel {

// WM_NETSDK_FAILED: wParam is a failure code (a transport code or an HTTP status).
std::string DescribeFailure(std::intptr_t code);
// The passport's result code, the first field of an "&" result text.
std::string DescribeResultCode(long code);
// A short answer of the pay or reader-user service, in lParam of a record message.
std::string DescribeShortAnswer(std::intptr_t code);

// An "&" result text (register, login, code, reset, e-mail check).
struct AccountAnswer {
  std::optional<long> code;         // nullopt: the first field is not a number
  std::vector<std::string> fields;  // every field, the code included
  std::string Field(std::size_t index) const {
    return index < fields.size() ? fields[index] : std::string();
  }
};
AccountAnswer ReadAccountAnswer(const NetChar* text);

// A membership record message: the "<;>" fields, or the short answer that
// replaced them (wParam 0).
struct RecordAnswer {
  std::vector<std::string> fields;
  std::optional<std::intptr_t> shortAnswer;
  bool readable = true;  // false: the text was not valid UTF-16
};
RecordAnswer ReadRecord(std::uintptr_t wParam, std::intptr_t lParam);

// The hand-off payload NetSDK_GetUrl wrote for a QQ or WeChat login.
struct LoginHandOff {
  bool ok = false;         // false: "user_error" or an odd payload
  std::string userId;
  std::string nickname;    // from the "&" rest, percent-decoded by the library
  std::string avatarPath;  // empty: the download failed
  bool defaultIcon = false;
};
LoginHandOff ReadLoginHandOff(const NetChar* payload);

// The payment hand-off: usertype, mealinfo, exp, userid, each present only
// when the address named it.
struct PaymentHandOff {
  bool ok = false;
  std::string userType;
  std::string package;
  std::string expiry;
  std::string userId;
};
PaymentHandOff ReadPaymentHandOff(const NetChar* payload);

// The name of a message number, for the log line.
const char* MessageName(std::uint32_t number);

}  // namespace panel

#endif
