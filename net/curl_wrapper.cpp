#include "net/curl_wrapper.h"

#include <mutex>

#include "net/easy_handle.h"
#include "net/url_text.h"

namespace orvu {

std::int16_t CCurlWrapper::HttpGet(CCurlWrapper* writeData, WriteFunction writeFunction,
                                   std::string baseUrl, std::string rest) {
  std::lock_guard transfer(transferLock_);
  EasyHandle handle(curl_easy_init());
  if (!handle) return -1;
  writeData->currentHandle_ = handle.get();

  const std::string url = EscapeForTransport(baseUrl + rest);
  ApplyCommonOptions(handle.get(), kGetTimeout);
  curl_easy_setopt(handle.get(), CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, writeFunction);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, writeData);
  curl_easy_setopt(handle.get(), CURLOPT_FOLLOWLOCATION, 1L);

  const CURLcode code = curl_easy_perform(handle.get());
  // The handle goes now; never leave a dangling pointer behind.
  writeData->currentHandle_ = nullptr;
  return MapGetResult(code);
}

long CCurlWrapper::CurrentResponseCode() const {
  long status = 200;
  if (currentHandle_) curl_easy_getinfo(currentHandle_, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

}  // namespace orvu
