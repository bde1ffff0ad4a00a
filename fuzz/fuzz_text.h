// Shapes fuzz input into the library's text types.
#ifndef ORVU_FUZZ_FUZZ_TEXT_H
#define ORVU_FUZZ_FUZZ_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "orvumember/netsdk.h"

namespace orvu::fuzz {

// Pairs of bytes as UTF-16 units (little-endian); an odd last byte is dropped.
std::basic_string<NetChar> WideFromBytes(const std::uint8_t* data, std::size_t size);

// Whether `text` ends with `suffix` (a field separator, for the readers'
// "every field is closed" property).
bool EndsWith(std::basic_string_view<NetChar> text, std::basic_string_view<NetChar> suffix);

}  // namespace orvu::fuzz

#endif
