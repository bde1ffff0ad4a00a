// The loop that performs one transfer so that its TransferEnd can cut it
// short; net's own, as it takes libcurl's handles.
#ifndef ORVU_NET_TRANSFER_LOOP_H
#define ORVU_NET_TRANSFER_LOOP_H

#include <curl/curl.h>

#include "net/transfer_end.h"

namespace orvu {

struct TransferLoop {
  // Performs the transfer set up on `easy`, like curl_easy_perform, unless
  // `end` ends it first: then CURLE_ABORTED_BY_CALLBACK.
  static CURLcode Perform(TransferEnd& end, CURL* easy, TransferKind kind);
};

}  // namespace orvu

#endif
