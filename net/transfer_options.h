// The options every transfer shares, set in this one place, with the size
// cap and the redirect policy they enforce.
#ifndef ORVU_NET_TRANSFER_OPTIONS_H
#define ORVU_NET_TRANSFER_OPTIONS_H

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "net/answer_piece.h"
#include "net/transfer_result.h"
#include "net/url_origin.h"

namespace orvu {

// What one transfer takes and where it may go; lives as long as the
// transfer, for its callbacks.
struct TransferGuard {
  // `sameOriginRedirects`: redirects only within the request's own origin
  // (scheme, host, port), so that an upload's body goes to no other server.
  explicit TransferGuard(PieceSink pieceSink, std::size_t maxBytes = kMaxAnswerBytes,
                         bool sameOrigin = false)
      : sink(std::move(pieceSink)), maxBodyBytes(maxBytes), sameOriginRedirects(sameOrigin) {}
  TransferGuard(const TransferGuard&) = delete;
  TransferGuard& operator=(const TransferGuard&) = delete;

  PieceSink sink;
  std::size_t maxBodyBytes;
  bool sameOriginRedirects;

  // Kept by the callbacks.
  CURL* handle = nullptr;
  std::size_t received = 0;
  std::optional<UrlOrigin> origin;
};

// No signals, a new connection each time, only http and https, redirects
// followed up to a limit and never from https to http (an https request
// follows only https redirects; the header reader ends the transfer at such
// a "Location", and libcurl refuses the scheme again when it follows), for
// an upload only within its origin, the trusted CAs for HTTPS, a whole-
// transfer time-out, at most `guard.maxBodyBytes` of body (refused at once
// when the answer announces more), and the body handed to `guard.sink`.
// Returns the code of the first option libcurl refused, else CURLE_OK.
[[nodiscard]] CURLcode ApplyTransferOptions(CURL* handle, const std::string& url,
                              std::chrono::milliseconds timeout, TransferGuard& guard);

TransferResult ResultOf(CURLcode code);

}  // namespace orvu

#endif
