// The wide-string object that a host hands NetSDK_GetParams: on Linux the
// host is built with this library's own standard library.
#include "platform/platform.h"

namespace orvu::platform {

std::optional<WideString> HostWideStringText(const void* object) {
  return *static_cast<const WideString*>(object);
}

}  // namespace orvu::platform
