// The system's code pages and the conversions between them and UTF-16.
#ifndef ORVU_PLATFORM_CODE_PAGES_H
#define ORVU_PLATFORM_CODE_PAGES_H

#include <cstddef>
#include <string>

#include "platform/wide_text.h"

namespace orvu::platform {

constexpr unsigned kCodePageAnsi = 0;  // CP_ACP
constexpr unsigned kCodePageUtf8 = 65001;

// The system's ANSI code page number (936, 1252, 65001, ...).
unsigned AnsiCodePage();

// Converts exactly `length` units; never fails: an invalid sequence becomes
// a replacement character, a character the code page lacks its default
// character "?". Zero units in the input are converted like any other.
WideText MultiByteToWide(unsigned codePage, const char* data, std::size_t length);
std::string WideToMultiByte(unsigned codePage, const NetChar* data, std::size_t length);

}  // namespace orvu::platform

#endif
