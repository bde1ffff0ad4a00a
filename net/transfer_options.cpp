#include "net/transfer_options.h"

#include "net/service_endpoints.h"
#include "platform/platform.h"

namespace orvu {
namespace {

std::size_t WritePiece(char* data, std::size_t size, std::size_t count, void* user) {
  const std::size_t bytes = size * count;
  return (*static_cast<PieceSink*>(user))(std::string_view(data, bytes)) ? bytes
                                                                         : CURL_WRITEFUNC_ERROR;
}

}  // namespace

void ApplyTransferOptions(CURL* handle, const std::string& url, std::chrono::milliseconds timeout,
                          PieceSink& sink) {
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 30L);  // a redirect loop ends, not stalls
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(platform::Scaled(timeout).count()));
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());

  // The CA text is copied by libcurl, so the temporary may go at once.
  const std::string ca = CurrentEndpoints().trustedCaPem;
  if (!ca.empty()) {
    curl_blob blob{const_cast<char*>(ca.data()), ca.size(), CURL_BLOB_COPY};
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
  }

  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WritePiece);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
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
