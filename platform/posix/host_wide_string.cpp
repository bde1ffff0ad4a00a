// The wide-string object that a host hands NetSDK_GetParams: on Linux the
// host is built with this library's own standard library.
#include "platform/host_strings.h"

namespace orvu::platform {

std::optional<WideText> HostWideStringText(const void* object) {
  return *static_cast<const WideText*>(object);
}

}  // namespace orvu::platform
