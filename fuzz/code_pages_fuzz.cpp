// The code-page conversions over any input in 936, 1252 and UTF-8: no
// conversion fails, and no result carries a zero unit out.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "codec/text_convert.h"
#include "fuzz/fuzz_text.h"
#include "platform/test_control.h"

namespace {

template <typename Text>
void ExpectNoZero(const Text& text) {
  for (const auto unit : text) {
    if (unit == 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const unsigned kCodePages[] = {936, 1252, 65001};
  orvu::platform::SetTestSwitch(orvu::platform::TestSwitch::AnsiCodePage, kCodePages[data[0] % 3]);
  const std::string narrow(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto wide = orvu::fuzz::WideFromBytes(data + 1, size - 1);

  ExpectNoZero(orvu::AnsiToWide(narrow));
  ExpectNoZero(orvu::Utf8ToAnsi(narrow));
  ExpectNoZero(orvu::AnsiToUtf8(narrow));
  ExpectNoZero(orvu::Utf8ToWide(narrow));
  ExpectNoZero(orvu::WideToAnsi(wide));
  ExpectNoZero(orvu::WideToUtf8(wide));
  return 0;
}
