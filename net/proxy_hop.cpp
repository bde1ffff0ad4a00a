#include "net/proxy_hop.h"

namespace orvu {

long TunnelRefusal(CURL* handle) {
  long status = 0;
  if (curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &status) != CURLE_OK) return 0;
  return status >= 300 ? status : 0;
}

}  // namespace orvu
