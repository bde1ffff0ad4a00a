// Winsock, started once per manager.
#include "platform/network.h"
#include "platform/win/win32.h"

namespace orvu::platform {

int NetworkStartup() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data);
}

void NetworkCleanup() { WSACleanup(); }

}  // namespace orvu::platform
