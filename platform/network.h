// The system's network stack.
#ifndef ORVU_PLATFORM_NETWORK_H
#define ORVU_PLATFORM_NETWORK_H

namespace orvu::platform {

// WSAStartup(2.2) / WSACleanup on Windows; nothing to do elsewhere.
int NetworkStartup();
void NetworkCleanup();

}  // namespace orvu::platform

#endif
