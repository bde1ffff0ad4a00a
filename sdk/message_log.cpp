/*
 * Turns one message meant for the host, with its outcome, into a single line of the diagnostic
 * log. LogMessage chooses the level from the outcome, stops if that level is off, and otherwise
 * joins the message name, the numbers and the verdict. The text payload is only counted, never
 * copied into the line.
 */
#include "sdk/message_log.h"

#include "diag/log_line.h"

namespace orvu {
namespace {


diag::Literal Verdict(Delivery delivery) {
  switch (delivery) {
    case Delivery::Delivered: return "delivered";
    case Delivery::NoTitle: return "given-up reason=no-title-given-to-NetSDK_Init";
    case Delivery::NoWindow: return "given-up reason=no-window-with-the-title";
    case Delivery::WindowHung: return "given-up reason=window-thread-hung";
    case Delivery::SilencedAtCleanUp: return "given-up reason=clean-up";
  }
  // Reached only by a value outside the enumerators; without a default case the compiler can warn
  // when a new one is not handled above.
  return "given-up";
}

// Counts NetChar units up to the terminating zero, which is not counted. The text must be non-null
// and terminated.
std::int64_t Units(const NetChar* text) {
  std::int64_t units = 0;
  while (text[units] != 0) ++units;
  return units;
}

}  // namespace

diag::Literal MessageName(std::uint32_t number) {
  switch (number) {
    case WM_NETSDK_FAILED: return "WM_NETSDK_FAILED";
    case WM_NETSDK_REGISTER: return "WM_NETSDK_REGISTER";
    case WM_NETSDK_LOGIN: return "WM_NETSDK_LOGIN";
    case WM_NETSDK_LOGGED_OUT: return "WM_NETSDK_LOGGED_OUT";
    case WM_NETSDK_WEBPAGE: return "WM_NETSDK_WEBPAGE";
    case WM_NETSDK_GETAUTH: return "WM_NETSDK_GETAUTH";
    case WM_NETSDK_RESETPWD: return "WM_NETSDK_RESETPWD";
    case WM_NETSDK_USERINFO: return "WM_NETSDK_USERINFO";
    case WM_NETSDK_CHECKEMAIL: return "WM_NETSDK_CHECKEMAIL";
    case WM_NETSDK_FEEDBACK: return "WM_NETSDK_FEEDBACK";
    case WM_NETSDK_OFFICEUSERINFO: return "WM_NETSDK_OFFICEUSERINFO";
    // 34576 lies within 34568 to 34583 but has no case, so it gives "reserved"; 34584 gives
    // "unknown".
    default:
      return number >= WM_NETSDK_FAILED && number <= WM_NETSDK_OFFICEUSERINFO
                 ? diag::Literal("reserved")
                 : "unknown";
  }
}

void LogMessage(std::uint32_t number, std::uintptr_t wParam, std::intptr_t lParam,
                const NetChar* text, Delivery delivery) {
  // Silence during the clean-up is expected, so it is not logged as an error like the other
  // failures.
  const diag::Level level = delivery == Delivery::Delivered || delivery == Delivery::SilencedAtCleanUp
                                ? diag::Level::Info
                                : diag::Level::Error;
  if (!diag::Enabled(level)) return;
  diag::LogLine line(level, "message");
  line.Word(MessageName(number)).Operation().Number("number", number).Number("lParam", lParam);
  // Only here is wParam a plain number worth logging; the cast back to signed keeps a negative
  // code negative.
  if (number == WM_NETSDK_FAILED) line.Number("code", static_cast<std::intptr_t>(wParam));
  line.Word(Verdict(delivery));
  if (text && diag::LogLine::Detailed()) line.Number("text-units", Units(text));
}

}  // namespace orvu
