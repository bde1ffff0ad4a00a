/*
 * Builds UTF-16 text from raw fuzz bytes and checks how a text ends.
 */
#include "fuzz/fuzz_text.h"

namespace orvu::fuzz {

std::basic_string<NetChar> WideFromBytes(const std::uint8_t* data, std::size_t size) {
  std::basic_string<NetChar> text(size / 2, 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The second byte is the high one: 0x41, 0x01 becomes 0x0141.
    text[i] = static_cast<NetChar>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  return text;
}

bool EndsWith(std::basic_string_view<NetChar> text, std::basic_string_view<NetChar> suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace orvu::fuzz
