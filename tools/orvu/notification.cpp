/*
 * Turns a raw window message into a Notification that owns copies of its text. Decode first tells
 * from the message number whether wParam is an address or a plain number, copies the text, then
 * interprets the code and splits the payload by the form that message uses. Joined texts go
 * through the library's own accessor by way of SplitWithAccessor, records through SplitRecord.
 * Apart from the raw wParam and lParam values, nothing in the result points back into the message.
 */
#include "tools/orvu/notification.h"

#include "sdk/message_log.h"
#include "tools/orvu/utf.h"

namespace orvu::tool {
namespace {

// More fields than any answer of the services has; guards the loop.
constexpr unsigned kMaxFields = 4096;

// The order is the field order of the record: NameRecordFields pairs names and values by position
// alone.
const char* const kUserInfoFields[] = {"usertype", "storagesize", "trafficsize", "balance"};
const char* const kOfficeInfoFields[] = {"usertype", "expiredate"};

// Codes without a constant of their own are reported as HTTP statuses, so 404 gives "HTTP status
// 404".
std::string FailureMeaning(std::intptr_t code) {
  switch (code) {
    case NETSDK_FAIL_RESOLVE: return "host name not resolved";
    case NETSDK_FAIL_EXTERNAL_LOGIN: return "QQ or WeChat login failed in transport";
    case NETSDK_FAIL_TIMEOUT: return "timed out";
    case NETSDK_FAIL_TRANSPORT: return "transport failure";
    default: return "HTTP status " + std::to_string(code);
  }
}

std::string WebpageMeaning(std::intptr_t kind) {
  switch (kind) {
    case 0: return "QQ login page";
    case 1: return "WeChat login page";
    case 2: return "payment page address";
    default: return "kind " + std::to_string(kind);
  }
}

std::string FeedbackMeaning(std::intptr_t stage) {
  switch (stage) {
    case 0: return "feedback submission started";
    case 1: return "feedback submission ended";
    case 2: return "reward list fetched";
    default: return "stage " + std::to_string(stage);
  }
}

// Decode relies on this list twice: to read wParam as an address and to split the text as a
// result. A number listed here whose wParam is a plain code would have that code dereferenced.
bool IsAccountText(std::uint32_t number) {
  return number == WM_NETSDK_REGISTER || number == WM_NETSDK_LOGIN || number == WM_NETSDK_GETAUTH ||
         number == WM_NETSDK_RESETPWD || number == WM_NETSDK_CHECKEMAIL;
}

// A short record still gets all its names, with empty values, while surplus fields stay unnamed:
// three fields against the four user info names give an empty balance.
void NameRecordFields(Notification& n, const char* const* names, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    n.named.emplace_back(names[i], i < n.fields.size() ? n.fields[i] : "");
  }
}

}  // namespace

// The separator ends a field, so a trailing one adds no empty field: for "a<;>b<;>" the position
// goes 0, 4, 8 and the loop stops at the size with two fields. Adjacent separators do yield an
// empty field, which keeps the later positions right.
std::vector<std::string> SplitRecord(const std::string& text) {
  static constexpr std::string_view kSeparator = "<;>";
  std::vector<std::string> fields;
  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t end = text.find(kSeparator, position);
    if (end == std::string::npos) {
      fields.push_back(text.substr(position));  // a last field without its separator
      break;
    }
    fields.push_back(text.substr(position, end - position));
    position = end + kSeparator.size();
  }
  return fields;
}

std::vector<std::string> SplitWithAccessor(const NetSdk& api,
                                           decltype(&::NetSDK_GetParamsW) accessor,
                                           const std::u16string& text) {
  std::vector<std::string> fields;
  std::u16string copy = text;  // the accessors take a writable address
  for (unsigned index = 0; index < kMaxFields; ++index) {
    // The piece is copied before Free releases it. A null ends the loop early, and kMaxFields
    // bounds it if none comes.
    NetChar* field = accessor(copy.data(), index);
    if (!field) break;
    fields.push_back(Utf16ToUtf8(field));
    api.Free(field);
  }
  return fields;
}

Notification Decode(const NetSdk& api, std::uint32_t number, std::uintptr_t wParam,
                    std::intptr_t lParam) {
  Notification n;
  n.number = number;
  n.name = orvu::MessageName(number).c_str();
  n.lParam = lParam;
  n.wParam = wParam;
  // For other messages wParam is not read as an address; in WM_NETSDK_FAILED, for one, it is the
  // failure code. A zero in a text message leaves hasText false.
  const bool textInWParam =
      wParam != 0 &&
      (IsAccountText(number) || number == WM_NETSDK_WEBPAGE || number == WM_NETSDK_USERINFO ||
       number == WM_NETSDK_OFFICEUSERINFO || number == WM_NETSDK_FEEDBACK);
  if (textInWParam) {
    n.hasText = true;
    // Copies up to the terminating zero; the later steps read this copy, not the message.
    n.wideText = reinterpret_cast<const char16_t*>(wParam);
    n.text = Utf16ToUtf8(n.wideText);
  }
  switch (number) {
    case WM_NETSDK_FAILED:
      n.code = static_cast<std::intptr_t>(wParam);
      n.meaning = FailureMeaning(n.code);
      if (lParam != 0) {
        n.lParamIsText = true;
        n.lParamText = reinterpret_cast<const char*>(lParam);
      }
      break;
    case WM_NETSDK_LOGGED_OUT:
      n.code = lParam;
      // An lParam other than 1 is taken as the answer to a logout.
      n.meaning = lParam == 1 ? "the login watch found the user logged out" : "logout answered";
      break;
    case WM_NETSDK_WEBPAGE:
      n.code = lParam;
      n.meaning = WebpageMeaning(lParam);
      n.form = PayloadForm::Whole;
      break;
    case WM_NETSDK_FEEDBACK:
      n.code = lParam;
      n.meaning = FeedbackMeaning(lParam);
      break;
    case WM_NETSDK_USERINFO:
    case WM_NETSDK_OFFICEUSERINFO:
      n.code = lParam;
      // Without a text there is no record to split, and lParam alone carries the answer.
      if (n.hasText) {
        n.form = PayloadForm::Record;
        n.fields = SplitRecord(n.text);
        if (number == WM_NETSDK_USERINFO) {
          NameRecordFields(n, kUserInfoFields, std::size(kUserInfoFields));
        } else {
          NameRecordFields(n, kOfficeInfoFields, std::size(kOfficeInfoFields));
        }
      } else {
        n.meaning = "short answer";
      }
      break;
    default:
      if (IsAccountText(number) && n.hasText) {
        n.form = PayloadForm::Joined;
        n.fields = SplitWithAccessor(api, api.GetParamsW, n.wideText);
        // The result code is the first field of the joined text, read as a number.
        n.code = api.GetInt(n.wideText.data(), 0);
        n.meaning = "result code";
        // A login text of "0&42" gives the fields 0 and 42 and the code 0, so 42 is named userid.
        // The size check covers a success without a second field.
        if (number == WM_NETSDK_LOGIN && n.code == 0 && n.fields.size() > 1) {
          n.named.emplace_back("userid", n.fields[1]);
        }
      } else {
        // Messages not handled above carry their code in wParam; an account message with a null
        // wParam also lands here and gets code 0.
        n.code = static_cast<std::intptr_t>(wParam);
      }
      break;
  }
  return n;
}

}  // namespace orvu::tool
