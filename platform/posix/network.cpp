// The network stack needs no start-up on POSIX systems.
#include "platform/platform.h"

namespace orvu::platform {

int NetworkStartup() { return 0; }
void NetworkCleanup() {}

}  // namespace orvu::platform
