// CCurlWrapper: one HTTP(S) GET per call, answer handed to the worker's
// write callback; base of the workers.
#ifndef ORVU_NET_CURL_WRAPPER_H
#define ORVU_NET_CURL_WRAPPER_H

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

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

  // Multipart POST of two parts: "SuggestText" ("application/text", the
  // text up to its first zero byte) and "FileData" ("application/binary",
  // announced as `fileName`, every byte of `fileData`). The file bytes are
  // sent from the caller's buffer, which must live until the call returns.
  // Takes no lock and touches no worker state. Result: 0 success,
  // 28 time-out, -1 any other failure (an unresolvable host included).
  static std::int16_t HttpPostForm(void* writeData, const std::string& url,
                                   const std::string& suggestionText, std::string_view fileData,
                                   const std::string& fileName, WriteFunction writeFunction);

  // The HTTP status of the transfer in progress, 200 when libcurl cannot
  // tell. Only meaningful inside this object's write callback.
  long CurrentResponseCode() const;

  // An answer collected whole, however many pieces the transport delivers.
  struct WholeAnswer {
    bool received = false;  // the write callback ran at least once
    long status = 200;      // the status the first piece arrived with
    std::string body;       // every piece of a 200 answer, in order
  };

  // HttpGet whose answer is collected whole. The first piece's status
  // decides: a status other than 200 goes to `failed` (message 34568 with
  // the status) and aborts the transfer, which then returns -1. A body-less
  // answer leaves `answer.received` false.
  std::int16_t GetWhole(const std::string& baseUrl, const std::string& rest,
                        std::intptr_t (*failed)(std::intptr_t, std::intptr_t), WholeAnswer& answer);

 protected:
  CURL* currentHandle_ = nullptr;  // valid only during a transfer
  platform::CriticalSection transferLock_;

 private:
  static std::size_t CollectPiece(char* data, std::size_t size, std::size_t count, void* writeData);

  // Where CollectPiece puts the answer of the GetWhole call in progress;
  // set and cleared under the transfer lock.
  WholeAnswer* collecting_ = nullptr;
  std::intptr_t (*collectingFailed_)(std::intptr_t, std::intptr_t) = nullptr;
};

}  // namespace orvu

#endif
