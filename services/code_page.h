// The clients' ANSI code page, for the requests the library sends in it.
#ifndef ORVU_SERVICES_CODE_PAGE_H
#define ORVU_SERVICES_CODE_PAGE_H

#include <string>

namespace orvu::services {

// 0 stands for the code page of the platform layer at the moment of the
// call (which follows the library's test override).
std::string AnsiToUtf8In(unsigned codePage, const std::string& text);

}  // namespace orvu::services

#endif
