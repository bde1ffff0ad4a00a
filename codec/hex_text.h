// Hexadecimal digits: the escapes of a URL, the digest texts.
#ifndef ORVU_CODEC_HEX_TEXT_H
#define ORVU_CODEC_HEX_TEXT_H

#include <string>

namespace orvu {

enum class HexCase { Upper, Lower };

// Appends the byte as two digits, high first.
inline void AppendHexByte(std::string& text, unsigned char byte, HexCase hexCase) {
  const char* digits = hexCase == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  text.push_back(digits[byte >> 4]);
  text.push_back(digits[byte & 0x0F]);
}

// "%" and the byte's two upper-case digits.
inline void AppendPercentEscape(std::string& text, unsigned char byte) {
  text.push_back('%');
  AppendHexByte(text, byte, HexCase::Upper);
}

// 0 to 15 for a digit of either case; 255 for any other character.
inline int HexDigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 255;
}

}  // namespace orvu

#endif
