// The route of the user's settings for one origin. Settings that need no
// look-up (the environment, a fixed proxy, none) and a kept answer are
// taken at once on the caller's thread; automatic configuration (a WPAD
// discovery, a script server that never answers) is asked on a thread of
// its own, so that a transfer waiting for it can still be ended by its
// TransferEnd or its time-out. One look-up per origin at a time; transfers
// to the same origin wait for the same one. Before the first look-up,
// what it needs is loaded once, on a thread of its own waited for the same
// way (libproxy's factory may never return).
#ifndef ORVU_NET_PROXY_DISCOVERY_H
#define ORVU_NET_PROXY_DISCOVERY_H

#include <chrono>
#include <optional>

#include "net/system_proxy.h"
#include "net/transfer_end.h"
#include "net/url_origin.h"

namespace orvu {

// Waited for until `deadline` or until `end` ends transfers of `kind`;
// nullopt then, while the look-up goes on and keeps its answer for the
// next transfer. On the host's own thread (OnTheHostsThread) nothing is
// waited for: the answer kept for the origin, else the one found last,
// else the settings without automatic configuration.
std::optional<SystemRoute> SystemRouteFor(TransferEnd& end, TransferKind kind,
                                          const UrlOrigin& origin,
                                          std::chrono::steady_clock::time_point deadline);

// Held by the network library while it is started (net/network_library.h):
// look-up threads that finish meanwhile are joined, by the next look-up or
// by EndOwningLookUps; one that finishes later lets go of itself.
void StartOwningLookUps();
void EndOwningLookUps();

}  // namespace orvu

#endif
