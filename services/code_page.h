// The clients' ANSI code page, for the requests the library sends in it.
// The services convert with the C library's iconv themselves.
#ifndef ORVU_SERVICES_CODE_PAGE_H
#define ORVU_SERVICES_CODE_PAGE_H

#include <string>

namespace orvu::services {

constexpr unsigned kUtf8CodePage = 65001;

// `text` read in the Windows code page `codePage` (936, 1252, ...), as
// UTF-8. UTF-8 itself (65001) and a code page iconv does not know give the
// text back unchanged; a byte sequence the code page does not allow
// becomes U+FFFD.
std::string AnsiToUtf8In(unsigned codePage, const std::string& text);

}  // namespace orvu::services

#endif
