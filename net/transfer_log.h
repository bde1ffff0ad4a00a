// The diagnostic log's line for one transfer, set up before it and written
// after it: while the log is off both cost a branch.
#ifndef ORVU_NET_TRANSFER_LOG_H
#define ORVU_NET_TRANSFER_LOG_H

#include <curl/curl.h>

#include <string>

#include "diag/log_line.h"

namespace orvu {

class TransferLog {
 public:
  // While logging, asks libcurl for its error text on `handle`.
  TransferLog(CURL* handle, diag::Literal method, const std::string& url);
  TransferLog(const TransferLog&) = delete;
  TransferLog& operator=(const TransferLog&) = delete;

  // The line: the thread's operation, the service and the path (never the
  // query), the HTTP status, libcurl's code and error text on a failure,
  // the bytes received and sent, the duration; at debug the query's field
  // names and the lengths of their values. An error line when the transfer
  // failed or was answered with a status other than 200.
  void Ended(CURLcode code);

 private:
  CURL* handle_;  // null while the log is off
  diag::Literal method_;
  const std::string& url_;
  char error_[CURL_ERROR_SIZE];  // filled by libcurl, only while logging
};

}  // namespace orvu

#endif
