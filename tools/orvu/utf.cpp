/*
 * Converts text between UTF-8 and UTF-16 one code point at a time. Each direction walks its input
 * by index, takes one char32_t and appends it in the other encoding. Both replace what they cannot
 * decode with U+FFFD and carry on, so one bad unit never discards the text after it.
 */
#include "tools/orvu/utf.h"

#include <cstdint>

namespace orvu::tool {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `pos` and moves past it; malformed input
// yields U+FFFD and consumes one byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, value = lead & 0x07, minimum = 0x10000;
  } else {
    return kReplacement;
  }
  // Reads ahead on a copy, so a failed sequence leaves `pos` just after the lead byte and the
  // bytes behind it are decoded afresh.
  std::size_t next = pos;
  for (int i = 0; i < extra; ++i, ++next) {
    if (next >= text.size()) return kReplacement;
    const auto unit = static_cast<unsigned char>(text[next]);
    if ((unit & 0xC0) != 0x80) return kReplacement;
    value = (value << 6) | (unit & 0x3F);
  }
  // Rejects overlong forms, values past Unicode's end and encoded surrogates. C0 80 gives 0, below
  // the minimum 0x80, so it becomes two U+FFFD, one per byte.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return kReplacement;
  }
  pos = next;
  return value;
}

// Expects a valid code point: the range is not checked here, and the caller has already replaced
// unpaired surrogates.
void AppendUtf8(std::string& out, char32_t value) {
  if (value < 0x80) {
    out += static_cast<char>(value);
  } else if (value < 0x800) {
    out += static_cast<char>(0xC0 | (value >> 6));
    out += static_cast<char>(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    out += static_cast<char>(0xE0 | (value >> 12));
    out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (value & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (value >> 18));
    out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (value & 0x3F));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t value = DecodeUtf8(text, pos);
    if (value >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction: the upper ten bits give D83D, the lower ten
      // DE00.
      out += static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(value);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(out, kReplacement);  // an unpaired surrogate
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace orvu::tool
