// The desktop's proxy for one address found on a thread of its own, so
// that a transfer waiting for a slow automatic configuration (a WPAD
// discovery, a script server that never answers) can still be ended by
// its TransferEnd or its time-out. One look-up per origin at a time;
// transfers to the same origin wait for the same one.
#ifndef ORVU_NET_PROXY_DISCOVERY_H
#define ORVU_NET_PROXY_DISCOVERY_H

#include <chrono>
#include <optional>
#include <string>

#include "net/transfer_end.h"
#include "platform/proxy.h"

namespace orvu {

// platform::SystemProxyFor(url, Full), waited for until `deadline` or
// until `end` ends transfers of `kind`; nullopt then, while the look-up
// goes on and keeps its answer for the next transfer.
std::optional<platform::SystemProxy> DiscoverProxy(TransferEnd& end, TransferKind kind,
                                                   const std::string& url,
                                                   std::chrono::steady_clock::time_point deadline);

}  // namespace orvu

#endif
