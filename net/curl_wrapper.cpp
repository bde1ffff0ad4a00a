/*
 * Runs blocking GETs, each on its own libcurl handle, and can gather an answer in memory. GetWhole
 * parks its target and failure callback in members and hands CollectPiece to HttpGet; libcurl then
 * calls it on the same thread from inside curl_easy_perform. Those members hold values only during
 * the call, under the transfer lock.
 */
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

std::int16_t CCurlWrapper::GetWhole(const std::string& baseUrl, const std::string& rest,
                                    std::intptr_t (*failed)(std::intptr_t, std::intptr_t),
                                    WholeAnswer& answer) {
  std::lock_guard transfer(transferLock_);  // recursive: HttpGet takes it again
  // Clears what a reused answer object still held, so `received` and `body` describe this call
  // alone.
  answer = WholeAnswer{};
  collecting_ = &answer;
  collectingFailed_ = failed;
  const std::int16_t result = HttpGet(this, &CollectPiece, baseUrl, rest);
  collecting_ = nullptr;
  collectingFailed_ = nullptr;
  return result;
}

std::size_t CCurlWrapper::CollectPiece(char* data, std::size_t size, std::size_t count,
                                       void* writeData) {
  auto* self = static_cast<CCurlWrapper*>(writeData);
  WholeAnswer& answer = *self->collecting_;
  // Later pieces skip this block, so `failed` runs at most once per transfer; a null `failed` just
  // goes unreported.
  if (!answer.received) {
    answer.received = true;
    answer.status = self->CurrentResponseCode();
    if (answer.status != 200 && self->collectingFailed_) {
      self->collectingFailed_(static_cast<std::intptr_t>(answer.status), 0);
    }
  }
  // This value differs from the byte count offered, so libcurl stops with a write error, which
  // MapGetResult turns into -1. A 404 answer thus reports 404 once and leaves `body` empty.
  if (answer.status != 200) return static_cast<std::size_t>(-1);
  answer.body.append(data, size * count);
  return size * count;
}

long CCurlWrapper::CurrentResponseCode() const {
  long status = 200;
  if (currentHandle_) curl_easy_getinfo(currentHandle_, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

}  // namespace orvu
