// The diagnostic log's line for one transfer, set up before it and written
// after it: while the log is off both cost a branch.
#ifndef ORVU_NET_TRANSFER_LOG_H
#define ORVU_NET_TRANSFER_LOG_H

#include <curl/curl.h>

#include <optional>
#include <string>

#include "diag/log_line.h"
#include "net/proxy_hop.h"

namespace orvu {

class TransferLog {
 public:
  // While logging, asks libcurl for its error text on `handle`.
  TransferLog(CURL* handle, diag::Literal method, const std::string& url, const ProxyHop& hop);
  TransferLog(const TransferLog&) = delete;
  TransferLog& operator=(const TransferLog&) = delete;

  // The line: the thread's operation, the service and the path (never the
  // query), the proxy (its scheme, host and port, never its user or
  // password, or "direct") and where it came from, the HTTP status (and a
  // proxy's refusal of a tunnel), libcurl's code and error text on a failure,
  // the bytes received and sent, the duration; at debug the query's field
  // names and the lengths of their values. An error line when the transfer
  // failed or was answered with a status other than 200.
  void Ended(CURLcode code);
  // The line of a transfer that was not performed: libcurl's `code` and
  // `why` in place of its error text.
  void NotSent(CURLcode code, diag::Literal why);

 private:
  CURL* handle_;  // null while the log is off
  diag::Literal method_;
  const std::string& url_;
  const ProxyHop& hop_;
  std::optional<diag::Literal> notSent_;  // why the transfer was not performed
  char error_[CURL_ERROR_SIZE];  // filled by libcurl, only while logging
};

}  // namespace orvu

#endif
