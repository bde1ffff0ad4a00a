// The netlink socket that the adapter list keeps open between requests.
#ifndef ORVU_PLATFORM_POSIX_ROUTE_SOCKET_H
#define ORVU_PLATFORM_POSIX_ROUTE_SOCKET_H

namespace orvu::platform::posix {

// Closes it, so that a clean-up leaves no descriptor behind; the next list
// opens it again.
void CloseRouteSocket();

}  // namespace orvu::platform::posix

#endif
