// Conversions between the three encodings the library handles: UTF-16 at
// the exports, the ANSI code page inside, UTF-8 on the wire.
#ifndef ORVU_CODEC_TEXT_CONVERT_H
#define ORVU_CODEC_TEXT_CONVERT_H

#include <cstdint>
#include <string>

#include "orvumember/netsdk.h"
#include "codec/wide_string.h"

namespace orvu {

WideString AnsiToWide(const std::string& text);
std::string WideToAnsi(const WideString& text);
std::string Utf8ToAnsi(const std::string& text);
std::string AnsiToUtf8(const std::string& text);
std::string WideToUtf8(const WideString& text);
WideString Utf8ToWide(const std::string& text);

std::string IntToText(std::int32_t value);
// Decodes "%" escapes; "+" stays; a "%" among the last two bytes and the
// rest after it are copied unchanged.
std::string PercentDecode(const std::string& text);

// An export argument as a wide text; a null pointer counts as empty.
WideString WideFromExport(const NetChar* text);
// An export argument converted to the ANSI code page; null counts as empty.
std::string AnsiFromExport(const NetChar* text);

}  // namespace orvu

#endif
