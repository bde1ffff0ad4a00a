#include "codec/text_convert.h"

#include <cstring>

#include "codec/hex_text.h"
#include "platform/code_pages.h"

namespace orvu {
namespace {

using platform::kCodePageAnsi;
using platform::kCodePageUtf8;

// Every helper's output ends at its first zero unit.
template <typename Text>
Text UpToFirstZero(Text text) {
  const auto zero = text.find(typename Text::value_type{0});
  if (zero != Text::npos) text.resize(zero);
  return text;
}

WideString NarrowToWide(unsigned codePage, const char* data, std::size_t length) {
  return UpToFirstZero(platform::MultiByteToWide(codePage, data, length));
}

std::string WideToNarrow(unsigned codePage, const NetChar* data, std::size_t length) {
  return UpToFirstZero(platform::WideToMultiByte(codePage, data, length));
}

}  // namespace

WideString AnsiToWide(const std::string& text) {
  return NarrowToWide(kCodePageAnsi, text.data(), text.size());
}

std::string WideToAnsi(const WideString& text) {
  return WideToNarrow(kCodePageAnsi, text.data(), text.size());
}

std::string Utf8ToAnsi(const std::string& text) {
  // Works on zero-terminated text throughout: the extent ends at the first zero byte.
  const WideString wide = NarrowToWide(kCodePageUtf8, text.c_str(), std::strlen(text.c_str()));
  return WideToNarrow(kCodePageAnsi, wide.data(), wide.size());
}

std::string AnsiToUtf8(const std::string& text) {
  // The intermediate buffer is sized for the text up to its first zero
  // byte, so nothing after that byte can reach the output.
  const WideString wide = NarrowToWide(kCodePageAnsi, text.c_str(), std::strlen(text.c_str()));
  return WideToNarrow(kCodePageUtf8, wide.data(), wide.size());
}

std::string WideToUtf8(const WideString& text) {
  return WideToNarrow(kCodePageUtf8, text.data(), text.size());
}

WideString Utf8ToWide(const std::string& text) {
  return NarrowToWide(kCodePageUtf8, text.data(), text.size());
}

std::string IntToText(std::int32_t value) { return std::to_string(value); }

std::string PercentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] != '%') {
      out.push_back(text[pos]);
      continue;
    }
    if (pos + 2 >= text.size()) {  // fewer than two digits follow: keep the rest as it is
      out.append(text, pos, std::string::npos);
      break;
    }
    const int high = HexDigitValue(static_cast<unsigned char>(text[pos + 1]));
    const int low = HexDigitValue(static_cast<unsigned char>(text[pos + 2]));
    out.push_back(static_cast<char>((16 * high + low) % 256));
    pos += 2;
  }
  return out;
}

WideString WideFromExport(const NetChar* text) { return text ? WideString(text) : WideString(); }

std::string AnsiFromExport(const NetChar* text) { return WideToAnsi(WideFromExport(text)); }

}  // namespace orvu
