/*
 * Runs one blocking GET on a libcurl easy handle that lives for that single call: the options are
 * set, curl_easy_perform hands the body to Collect piece by piece, and the outcome goes into the
 * returned answer.
 */
#include "bench/bare_get.h"

namespace orvu::bench {
namespace {

constexpr long kTimeoutMs = 15000;

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  // A count that differs from what libcurl offered would end the transfer with a write error.
  return size * count;
}

}  // namespace

BareAnswer BareGet(const std::string& url, const std::string& caPem) {
  BareAnswer answer;
  CURL* handle = curl_easy_init();
  if (!handle) {
    answer.code = CURLE_FAILED_INIT;
    return answer;
  }
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 30L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, kTimeoutMs);
  if (!caPem.empty()) {
    curl_blob blob{const_cast<char*>(caPem.data()), caPem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
  }
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  answer.code = curl_easy_perform(handle);
  // The status has to be read before cleanup frees the handle; it is 0 when no response arrived.
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_easy_cleanup(handle);
  return answer;
}

}  // namespace orvu::bench
