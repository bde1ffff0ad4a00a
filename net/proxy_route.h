// The way each transfer takes to its service: straight, or through the
// proxy that the build's setting names or the user's settings give for
// its address, trying the proxies they list in order.
#ifndef ORVU_NET_PROXY_ROUTE_H
#define ORVU_NET_PROXY_ROUTE_H

#include <curl/curl.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "diag/log_line.h"
#include "net/proxy_hop.h"
#include "net/transfer_end.h"
#include "net/url_origin.h"

namespace orvu {

// The hops to try for a request to `origin` (nullopt: an address that is
// no http or https origin), in order; never empty. An automatic
// configuration is waited for until `deadline` or until `end` ends
// transfers of `kind`: nullopt then. The host's thread never waits: it
// takes what is known at once.
std::optional<std::vector<ProxyHop>> ProxyRouteFor(TransferEnd& end, TransferKind kind,
                                                   const std::optional<UrlOrigin>& origin,
                                                   std::chrono::steady_clock::time_point deadline);

// Performs the transfer set up on `handle` (through `end`, which may end
// it first) via each hop in turn for as long as the one before could not
// be reached (connection refused, proxy not resolved), within `timeout`
// for all of them and for finding them; one log line per hop tried. Returns libcurl's code of
// the last one. Nothing is sent when `optionsSet` (the result of setting
// the transfer's options) is not CURLE_OK, when a hop's own options do not
// take, or, for that hop, when libcurl could not use its proxy address as
// given: each has its line with its code, and the address is never
// dropped for a direct connection.
// `origin` is the one of `url`, read once for the transfer.
CURLcode PerformRouted(TransferEnd& end, TransferKind kind, CURL* handle, diag::Literal method,
                       const std::string& url, const std::optional<UrlOrigin>& origin,
                       std::chrono::milliseconds timeout, CURLcode optionsSet);

}  // namespace orvu

#endif
