// The system's network stack.
#ifndef ORVU_PLATFORM_NETWORK_H
#define ORVU_PLATFORM_NETWORK_H

namespace orvu::platform {

// WSAStartup(2.2) / WSACleanup on Windows. On Linux the start-up has
// nothing to do and always succeeds (0); the clean-up closes the netlink
// socket that the adapter list keeps.
int NetworkStartup();
void NetworkCleanup();

}  // namespace orvu::platform

#endif
