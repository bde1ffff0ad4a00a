// UTF-8 (the terminal's and the command line's text) to and from UTF-16
// (the library's exports and payloads).
#ifndef ORVU_TOOL_UTF_H
#define ORVU_TOOL_UTF_H

#include <string>
#include <string_view>

namespace orvu::tool {

// Invalid sequences become U+FFFD; no conversion fails.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace orvu::tool

#endif
