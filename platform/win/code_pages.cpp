// Code-page conversion with the system's converters, in two passes (size,
// then conversion) and without flags, so that invalid input and missing
// characters are handled exactly as Windows handles them.
#include <atomic>
#include <climits>

#include "platform/code_pages.h"
#include "platform/test_control.h"
#include "platform/win/win32.h"

namespace orvu::platform {
namespace {

// CP_ACP stays CP_ACP unless a test forced a code page.
UINT Resolve(unsigned codePage) {
  if (codePage == kCodePageAnsi) {
    if (const unsigned forced = TestSwitchValue(TestSwitch::AnsiCodePage)) return forced;
    return CP_ACP;
  }
  return codePage;
}

}  // namespace

unsigned AnsiCodePage() {
  if (const unsigned forced = TestSwitchValue(TestSwitch::AnsiCodePage)) return forced;
  return GetACP();
}

WideText MultiByteToWide(unsigned codePage, const char* data, std::size_t length) {
  if (length == 0 || length > INT_MAX) return {};
  const UINT page = Resolve(codePage);
  const int units = MultiByteToWideChar(page, 0, data, static_cast<int>(length), nullptr, 0);
  if (units <= 0) return {};
  WideText out(static_cast<std::size_t>(units), L'\0');
  const int written =
      MultiByteToWideChar(page, 0, data, static_cast<int>(length), out.data(), units);
  out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return out;
}

std::string WideToMultiByte(unsigned codePage, const NetChar* data, std::size_t length) {
  if (length == 0 || length > INT_MAX) return {};
  const UINT page = Resolve(codePage);
  const int bytes = WideCharToMultiByte(page, 0, data, static_cast<int>(length), nullptr, 0,
                                        nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<std::size_t>(bytes), '\0');
  const int written = WideCharToMultiByte(page, 0, data, static_cast<int>(length), out.data(),
                                          bytes, nullptr, nullptr);
  out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return out;
}

}  // namespace orvu::platform
