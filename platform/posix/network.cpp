// The network stack needs no start-up on POSIX systems; the clean-up closes
// the socket that the adapter list keeps.
#include "platform/network.h"
#include "platform/posix/route_socket.h"

namespace orvu::platform {

int NetworkStartup() { return 0; }
void NetworkCleanup() { posix::CloseRouteSocket(); }

}  // namespace orvu::platform
