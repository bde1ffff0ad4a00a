// Options set on one easy handle with each result kept: a transfer whose
// options did not all take is not performed, so nothing goes out under
// rules other than the ones asked for.
#ifndef ORVU_NET_EASY_OPTIONS_H
#define ORVU_NET_EASY_OPTIONS_H

#include <curl/curl.h>

namespace orvu {

class EasyOptions {
 public:
  explicit EasyOptions(CURL* handle) : handle_(handle) {}

  template <typename Value>
  EasyOptions& Set(CURLoption option, Value value) {
    const CURLcode code = curl_easy_setopt(handle_, option, value);
    if (first_ == CURLE_OK) first_ = code;
    return *this;
  }

  // CURLE_OK, or libcurl's code for the first option it refused.
  CURLcode Result() const { return first_; }

 private:
  CURL* handle_;
  CURLcode first_ = CURLE_OK;
};

}  // namespace orvu

#endif
