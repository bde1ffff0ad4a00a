/*
 * Writes received and expected messages in one text form, so that tests can compare strings.
 * Describe handles what arrived, and the small builders below it handle what a test expects. Both
 * end in Line, which keeps the format in one place.
 */
#include "tests/support/message_text.h"

#include "codec/text_convert.h"
#include "orvumember/netsdk.h"

namespace orvu::testing {
namespace {

std::string NameOf(std::uint32_t number) {
  switch (number) {
    case WM_NETSDK_FAILED: return "FAILED";
    case WM_NETSDK_REGISTER: return "REGISTER";
    case WM_NETSDK_LOGIN: return "LOGIN";
    case WM_NETSDK_LOGGED_OUT: return "LOGGED_OUT";
    case WM_NETSDK_WEBPAGE: return "WEBPAGE";
    case WM_NETSDK_GETAUTH: return "GETAUTH";
    case WM_NETSDK_RESETPWD: return "RESETPWD";
    case WM_NETSDK_USERINFO: return "USERINFO";
    case WM_NETSDK_CHECKEMAIL: return "CHECKEMAIL";
    case WM_NETSDK_FEEDBACK: return "FEEDBACK";
    case WM_NETSDK_OFFICEUSERINFO: return "OFFICEUSERINFO";
    // Unlisted numbers share one word, so the text does not tell them apart.
    default: return "RESERVED";
  }
}

std::string Line(std::uint32_t number, const std::string& wParam, const std::string& lParam) {
  return NameOf(number) + ' ' + wParam + ' ' + lParam;
}

std::string Quoted(const std::string& utf8Text) { return '"' + utf8Text + '"'; }

}  // namespace

std::string Describe(const RecordedMessage& message, TextPayload texts) {
  std::string wParam;
  if (message.hasText) {
    wParam = texts == TextPayload::Hidden ? std::string("text")
                                          : Quoted(WideToUtf8(WideString(message.text)));
  } else if (message.number == WM_NETSDK_FAILED) {
    // The signed cast makes a code of -1 print as "-1", the form Failed and PollFailed produce.
    wParam = std::to_string(static_cast<std::intptr_t>(message.wParam));
  } else {
    wParam = std::to_string(message.wParam);
  }
  // A nonzero lParam of a failure is an address, which can differ between runs, so a fixed word
  // replaces it as in PollFailed. Zero stays "0", as in Failed.
  const bool lParamIsText = message.number == WM_NETSDK_FAILED && message.lParam != 0;
  return Line(message.number, wParam, lParamIsText ? std::string("text") : std::to_string(message.lParam));
}

std::vector<std::string> Describe(const std::vector<RecordedMessage>& messages, TextPayload texts) {
  std::vector<std::string> described;
  for (const RecordedMessage& message : messages) described.push_back(Describe(message, texts));
  return described;
}

// Failed(-5) gives "FAILED -5 0".
std::string Failed(std::intptr_t code) { return Line(WM_NETSDK_FAILED, std::to_string(code), "0"); }

std::string PollFailed(std::intptr_t code) {
  return Line(WM_NETSDK_FAILED, std::to_string(code), "text");
}

// The empty text still shows as a pair of quotes: stage 2 gives FEEDBACK "" 2.
std::string FeedbackStage(int stage) { return WithText(WM_NETSDK_FEEDBACK, std::string(), stage); }

std::string WithText(std::uint32_t number, const std::string& utf8Text, std::intptr_t lParam) {
  return Line(number, Quoted(utf8Text), std::to_string(lParam));
}

// Converts the text through the same calls as Describe, so equal texts come out as equal strings.
std::string WithText(std::uint32_t number, const std::u16string& text, std::intptr_t lParam) {
  return WithText(number, WideToUtf8(WideString(text)), lParam);
}

// Matches what Describe writes with TextPayload::Hidden.
std::string WithHiddenText(std::uint32_t number, std::intptr_t lParam) {
  return Line(number, "text", std::to_string(lParam));
}

std::string Values(std::uint32_t number, std::intptr_t wParam, std::intptr_t lParam) {
  return Line(number, std::to_string(wParam), std::to_string(lParam));
}

}  // namespace orvu::testing
