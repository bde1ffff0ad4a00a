// RAII ownership of libcurl handles and the options every transfer shares.
#ifndef ORVU_NET_EASY_HANDLE_H
#define ORVU_NET_EASY_HANDLE_H

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace orvu {

struct EasyHandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

struct MimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using MimeForm = std::unique_ptr<curl_mime, MimeDeleter>;

// Options of every transfer: no signals, a new connection each time, only
// http and https (redirects included, so that an address handed over by a
// web page never reads a local file), the trusted CAs for HTTPS, and a
// whole-transfer time-out.
void ApplyCommonOptions(CURL* handle, std::chrono::milliseconds timeout);

// Maps a libcurl result to the library's transport codes.
std::int16_t MapGetResult(CURLcode code);   // 0, 6, 28 or -1
std::int16_t MapPostResult(CURLcode code);  // 0, 28 or -1

}  // namespace orvu

#endif
