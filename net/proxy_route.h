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
#include "net/transfer_end.h"

namespace orvu {

struct ProxyHop {
  std::string address;      // a proxy's address; empty: a direct connection
  diag::Literal from = "system";  // "setting", "environment" or "system"
};

// The hops to try for `url`, in order; never empty. An automatic
// configuration is waited for until `deadline` or until `end` ends
// transfers of `kind`: nullopt then. The host's thread never waits: it
// takes what is known at once.
std::optional<std::vector<ProxyHop>> ProxyRouteFor(TransferEnd& end, TransferKind kind,
                                                   const std::string& url,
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
CURLcode PerformRouted(TransferEnd& end, TransferKind kind, CURL* handle, diag::Literal method,
                       const std::string& url, std::chrono::milliseconds timeout,
                       CURLcode optionsSet);

// The status with which a proxy refused to open a tunnel (an HTTPS
// request's CONNECT answered with 407, 403, ...); 0 when none refused.
long TunnelRefusal(CURL* handle);

}  // namespace orvu

#endif
