#include "sdk/message_log.h"

#include <array>
#include <utility>

#include "diag/log_line.h"

namespace orvu {
namespace {

constexpr std::uint32_t kFirstMessage = WM_NETSDK_FAILED;
constexpr std::uint32_t kLastMessage = WM_NETSDK_OFFICEUSERINFO;

// The log's names of the library's range, from the public header's table:
// a number of the range that is never sent is "reserved".
template <std::size_t... Offset>
constexpr std::array<diag::Literal, sizeof...(Offset)> NamesOf(std::index_sequence<Offset...>) {
  return {diag::Literal(NetSdkMessageName(kFirstMessage + Offset)
                            ? NetSdkMessageName(kFirstMessage + Offset)
                            : "reserved")...};
}
constexpr auto kNamesOfTheRange =
    NamesOf(std::make_index_sequence<kLastMessage - kFirstMessage + 1>());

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
  if (number < kFirstMessage || number > kLastMessage) return "unknown";
  return kNamesOfTheRange[number - kFirstMessage];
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
