/*
 * Prepares a fresh handle with the options GET and POST share, and reduces libcurl's result codes
 * to the few numbers callers receive. ApplyCommonOptions must run before the transfer is
 * performed, the mappers after it.
 */
#include "net/easy_handle.h"

#include "net/service_endpoints.h"
#include "platform/platform.h"

namespace orvu {

void ApplyCommonOptions(CURL* handle, std::chrono::milliseconds timeout) {
  // Keeps libcurl from using signals for time-outs, which would affect the whole process when
  // several threads transfer.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 30L);  // a redirect loop ends, not stalls
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(platform::Scaled(timeout).count()));

  // The CA text is copied by libcurl, so the temporary may go at once.
  const std::string ca = CurrentEndpoints().trustedCaPem;
  // With no text configured, the option stays unset and libcurl keeps its default CA certificates.
  if (!ca.empty()) {
    curl_blob blob{const_cast<char*>(ca.data()), ca.size(), CURL_BLOB_COPY};
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
  }
}

std::int16_t MapGetResult(CURLcode code) {
  switch (code) {
    case CURLE_OK: return 0;
    case CURLE_COULDNT_RESOLVE_HOST: return 6;
    case CURLE_OPERATION_TIMEDOUT: return 28;
    default: return -1;
  }
}

std::int16_t MapPostResult(CURLcode code) {
  switch (code) {
    case CURLE_OK: return 0;
    case CURLE_OPERATION_TIMEDOUT: return 28;
    default: return -1;
  }
}

}  // namespace orvu
