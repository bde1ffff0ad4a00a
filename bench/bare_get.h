// The yardstick: one GET made with bare libcurl the way the library makes
// it (a fresh handle, the same options, no connection reuse), the body
// collected, the handle cleaned up. No codec work, no thread, no message.
#ifndef ORVU_BENCH_BARE_GET_H
#define ORVU_BENCH_BARE_GET_H

#include <curl/curl.h>

#include <string>

namespace orvu::bench {

struct BareAnswer {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
};

// `caPem` is trusted for HTTPS, as the library trusts its configured CAs.
BareAnswer BareGet(const std::string& url, const std::string& caPem);

}  // namespace orvu::bench

#endif
