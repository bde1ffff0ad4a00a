// CCurlWrapper: one HTTP(S) GET per call, answer handed to the worker's
// write callback; base of the workers.
#ifndef ORVU_NET_CURL_WRAPPER_H
#define ORVU_NET_CURL_WRAPPER_H

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace orvu {

class CCurlWrapper {
 public:
  // libcurl's write callback: returns the bytes taken; any other value aborts.
  using WriteFunction = std::size_t (*)(char* data, std::size_t size, std::size_t count,
                                        void* writeData);

  static constexpr std::chrono::milliseconds kGetTimeout{15000};
  static constexpr std::chrono::milliseconds kPostTimeout{30000};

  CCurlWrapper() = default;
  virtual ~CCurlWrapper() = default;
  CCurlWrapper(const CCurlWrapper&) = delete;
  CCurlWrapper& operator=(const CCurlWrapper&) = delete;

  // GET of baseUrl followed directly by rest. Holds this object's transfer
  // lock for the whole transfer, so the transfers of one worker are
  // sequential. Result: 0 success, 6 host not resolved, 28 time-out,
  // -1 any other failure (including a transfer the callback aborted).
  std::int16_t HttpGet(CCurlWrapper* writeData, WriteFunction writeFunction, std::string baseUrl,
                       std::string rest);

  // The HTTP status of the transfer in progress, 200 when libcurl cannot
  // tell. Only meaningful inside this object's write callback.
  long CurrentResponseCode() const;

 protected:
  CURL* currentHandle_ = nullptr;  // valid only during a transfer
  platform::CriticalSection transferLock_;
};

}  // namespace orvu

#endif
