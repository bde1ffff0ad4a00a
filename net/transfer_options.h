// The options every transfer shares, set in this one place: where a size
// cap or a stricter redirect policy would go.
#ifndef ORVU_NET_TRANSFER_OPTIONS_H
#define ORVU_NET_TRANSFER_OPTIONS_H

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "net/transfer_result.h"

namespace orvu {

// Takes one piece of an answer's body; false aborts the transfer.
using PieceSink = std::function<bool(std::string_view piece)>;

// No signals, a new connection each time, only http and https (redirects
// included, so that an address handed over by a web page never reads a
// local file), redirects followed up to a limit, the trusted CAs for
// HTTPS, a whole-transfer time-out, and the body handed to `sink`, which
// must outlive the transfer.
void ApplyTransferOptions(CURL* handle, const std::string& url, std::chrono::milliseconds timeout,
                          PieceSink& sink);

TransferResult ResultOf(CURLcode code);

}  // namespace orvu

#endif
