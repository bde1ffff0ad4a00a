// RAII ownership of libcurl handles.
#ifndef ORVU_NET_EASY_HANDLE_H
#define ORVU_NET_EASY_HANDLE_H

#include <curl/curl.h>

#include "codec/free_with.h"

namespace orvu {

using EasyHandle = OwnedBy<CURL, curl_easy_cleanup>;
using MultiHandle = OwnedBy<CURLM, curl_multi_cleanup>;
using HeaderList = OwnedBy<curl_slist, curl_slist_free_all>;
using MimeForm = OwnedBy<curl_mime, curl_mime_free>;

}  // namespace orvu

#endif
