// The string objects of the hosts' C++ standard libraries.
#ifndef ORVU_PLATFORM_HOST_STRINGS_H
#define ORVU_PLATFORM_HOST_STRINGS_H

#include <optional>

#include "platform/wide_text.h"

namespace orvu::platform {

// The text of the wide-string object that a host passes NetSDK_GetParams,
// read as the host's C++ standard library lays it out: Microsoft's (release
// builds) for the Windows DLL, this build's own std::basic_string on Linux.
// nullopt when the object cannot be one.
std::optional<WideText> HostWideStringText(const void* object);

}  // namespace orvu::platform

#endif
