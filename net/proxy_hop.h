// One way a transfer may take to its service: through a proxy or straight,
// with where that came from, and what a proxy's refusal of it looks like.
#ifndef ORVU_NET_PROXY_HOP_H
#define ORVU_NET_PROXY_HOP_H

#include <curl/curl.h>

#include <string>

#include "diag/log_line.h"

namespace orvu {

struct ProxyHop {
  std::string address;      // a proxy's address; empty: a direct connection
  diag::Literal from = "system";  // "setting", "environment" or "system"
};

// The status with which a proxy refused to open a tunnel (an HTTPS
// request's CONNECT answered with 407, 403, ...); 0 when none refused.
long TunnelRefusal(CURL* handle);

}  // namespace orvu

#endif
