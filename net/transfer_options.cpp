#include "net/transfer_options.h"

#include "net/easy_options.h"
#include "net/redirect_reader.h"
#include "net/service_endpoints.h"
#include "platform/test_control.h"

namespace orvu {
namespace {

std::size_t WritePiece(char* data, std::size_t size, std::size_t count, void* user) {
  auto& guard = *static_cast<TransferGuard*>(user);
  const std::size_t bytes = size * count;
  // Counted as it arrives: an answer need not announce its length.
  guard.received += bytes;
  if (guard.received > guard.maxBodyBytes) return CURL_WRITEFUNC_ERROR;
  return guard.sink(std::string_view(data, bytes)) ? bytes : CURL_WRITEFUNC_ERROR;
}

// Sees every header line of every response before libcurl acts on it, so
// a redirect where the transfer may not go ends it before it is followed.
std::size_t ReadHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& guard = *static_cast<TransferGuard*>(user);
  const std::size_t bytes = size * count;
  long status = 0;  // libcurl's reading of the status line of this response
  char* current = nullptr;
  curl_easy_getinfo(guard.handle, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(guard.handle, CURLINFO_EFFECTIVE_URL, &current);
  const bool admitted = AdmitsHeaderLine(std::string_view(data, bytes), status,
                                         current ? current : "", guard.origin,
                                         guard.sameOriginRedirects);
  return admitted ? bytes : 0;  // 0 ends the transfer
}

}  // namespace

CURLcode ApplyTransferOptions(CURL* handle, const std::string& url,
                              std::chrono::milliseconds timeout, TransferGuard& guard) {
  guard.handle = handle;
  guard.origin = OriginOf(url);
  const bool https = guard.origin && guard.origin->scheme == "https";

  EasyOptions options(handle);
  options.Set(CURLOPT_NOSIGNAL, 1L)
      .Set(CURLOPT_FORBID_REUSE, 1L)
      .Set(CURLOPT_PROTOCOLS_STR, "http,https")
      // A redirect to a scheme not listed fails before anything is sent there.
      .Set(CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https")
      .Set(CURLOPT_FOLLOWLOCATION, 1L)
      .Set(CURLOPT_MAXREDIRS, 30L)  // a redirect loop ends, not stalls
      .Set(CURLOPT_TIMEOUT_MS, static_cast<long>(platform::Scaled(timeout).count()))
      .Set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(guard.maxBodyBytes))
      .Set(CURLOPT_URL, url.c_str());

  const std::string& ca = CurrentEndpoints().trustedCaPem;
  if (!ca.empty()) {
    // Not copied: the endpoints live as long as the process.
    curl_blob blob{const_cast<char*>(ca.data()), ca.size(), CURL_BLOB_NOCOPY};
    options.Set(CURLOPT_CAINFO_BLOB, &blob);
  }

  options.Set(CURLOPT_WRITEFUNCTION, &WritePiece)
      .Set(CURLOPT_WRITEDATA, &guard)
      .Set(CURLOPT_HEADERFUNCTION, &ReadHeader)
      .Set(CURLOPT_HEADERDATA, &guard);
  return options.Result();
}

TransferResult ResultOf(CURLcode code) {
  switch (code) {
    case CURLE_OK: return TransferResult::Ok;
    case CURLE_COULDNT_RESOLVE_HOST: return TransferResult::HostNotResolved;
    case CURLE_OPERATION_TIMEDOUT: return TransferResult::TimedOut;
    default: return TransferResult::Failed;
  }
}

}  // namespace orvu
