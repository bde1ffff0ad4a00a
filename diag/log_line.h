// One line of the diagnostic log:
//   2026-12-23T20:41:07.123Z error [4711] transfer op=login service=passport
//   method=GET path=/passport/officeuser_login curl=7 error="..." bytes=0 ms=1
// (time in UTC, level, the system's thread id, the event, then fields).
// Keys, events and word values must be literals known at compile time, so
// no value a request or an answer carries can reach the log through them.
#ifndef ORVU_DIAG_LOG_LINE_H
#define ORVU_DIAG_LOG_LINE_H

#include <cstdint>
#include <string>
#include <string_view>

#include "diag/literal.h"
#include "diag/log.h"

namespace orvu::diag {

// Built field by field and written whole when it goes out of scope. When
// `level` is not enabled nothing is formatted or written; a caller whose
// arguments cost something to compute tests Enabled first.
class LogLine {
 public:
  LogLine(Level level, Literal event);
  // A line about the log itself (opened, closed): written at every level.
  struct AboutTheLog {};
  LogLine(AboutTheLog, Literal event);
  ~LogLine();
  LogLine(const LogLine&) = delete;
  LogLine& operator=(const LogLine&) = delete;

  // Whether debug detail (field names and lengths) belongs on this line.
  static bool Detailed() { return Enabled(Level::Debug); }

  LogLine& Word(Literal word);                       // a bare word: "delivered"
  LogLine& Name(Literal key, Literal value);         // key=value
  LogLine& Number(Literal key, std::int64_t value);  // key=-1
  LogLine& Operation();                              // op=<the thread's operation>
  // path=/passport/officeuser_login: the address without its scheme, host,
  // port, user, query and fragment.
  LogLine& UrlPath(std::string_view url);
  // proxy=http://proxy.example:3128: a proxy's scheme, host and port,
  // without its user and password (and anything after them); proxy=direct
  // for an empty address.
  LogLine& ProxyAddress(std::string_view address);
  // error="...": a library's own error message (libcurl's), on one line;
  // anything from a "?" on is left out, as it could be a query.
  LogLine& ErrorText(std::string_view text);
  // fields=mid:32,email:14,flag:32: the names of the query's fields (of an
  // address: of the part after its "?") and the lengths of their values.
  // Only the names the log was configured with are taken for names; a piece
  // that starts otherwise (a value holding "&") counts towards the length of
  // the field before it.
  LogLine& QueryShape(std::string_view query);

 private:
  LogLine(bool on, const char* label, Literal event);
  void Key(Literal key);

  bool on_;
  std::string text_;
};

}  // namespace orvu::diag

#endif
