// RAII ownership of libcurl handles.
#ifndef ORVU_NET_EASY_HANDLE_H
#define ORVU_NET_EASY_HANDLE_H

#include <curl/curl.h>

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

}  // namespace orvu

#endif
