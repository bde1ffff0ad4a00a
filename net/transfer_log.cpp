#include "net/transfer_log.h"

#include "net/service_endpoints.h"

namespace orvu {
namespace {

diag::Literal ServiceOf(const std::string& url) {
  const ServiceEndpoints& endpoints = CurrentEndpoints();
  const auto under = [&url](const std::string& base) {
    return !base.empty() && url.compare(0, base.size(), base) == 0;
  };
  if (under(endpoints.passportBase)) return "passport";
  if (under(endpoints.payBase)) return "pay";
  if (under(endpoints.readerBase)) return "reader";
  return "other";  // an address a page named: the account picture
}

}  // namespace

TransferLog::TransferLog(CURL* handle, diag::Literal method, const std::string& url,
                         const ProxyHop& hop)
    : handle_(diag::Enabled(diag::Level::Error) ? handle : nullptr),
      method_(method),
      url_(url),
      hop_(hop) {
  if (handle_ == nullptr) return;
  error_[0] = '\0';
  // Refused, the line takes libcurl's text for the code instead.
  if (curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_) != CURLE_OK) error_[0] = '\0';
}

void TransferLog::NotSent(CURLcode code, diag::Literal why) {
  notSent_ = why;
  Ended(code);
}

void TransferLog::Ended(CURLcode code) {
  if (handle_ == nullptr) return;
  long status = 0;
  curl_off_t received = 0;
  curl_off_t sent = 0;
  curl_off_t microseconds = 0;
  curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(handle_, CURLINFO_SIZE_DOWNLOAD_T, &received);
  curl_easy_getinfo(handle_, CURLINFO_SIZE_UPLOAD_T, &sent);
  curl_easy_getinfo(handle_, CURLINFO_TOTAL_TIME_T, &microseconds);
  const long refusal = TunnelRefusal(handle_);
  // error_ ends with this object; libcurl takes a null buffer whatever else it refuses.
  static_cast<void>(curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, nullptr));

  const bool badStatus = (status != 0 && status != 200) || refusal != 0;
  diag::LogLine line(code != CURLE_OK || badStatus ? diag::Level::Error : diag::Level::Info,
                     "transfer");
  line.Operation().Name("service", ServiceOf(url_)).Name("method", method_).UrlPath(url_);
  line.ProxyAddress(hop_.address).Name("proxy-from", hop_.from);
  if (status != 0) line.Number("status", status);
  if (refusal != 0) line.Number("proxy-refused", refusal);
  if (badStatus && code == CURLE_WRITE_ERROR) {
    line.Word("cut-short-at-this-status");  // the library stops reading such an answer
  } else if (notSent_) {
    line.Number("curl", code).Name("not-sent", *notSent_);
  } else if (code != CURLE_OK) {
    line.Number("curl", code).ErrorText(error_[0] ? error_ : curl_easy_strerror(code));
  }
  line.Number("bytes", received).Number("ms", microseconds / 1000);
  if (diag::LogLine::Detailed()) {
    if (sent > 0) line.Number("sent", sent);
    if (url_.find('?') != std::string::npos) line.QueryShape(url_);
  }
}

}  // namespace orvu
