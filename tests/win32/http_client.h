// A plain HTTP GET with WinHTTP, for the pages a host's browser would open
// (payment page, sign-in pages). Redirects are not followed, so that the
// hand-off addresses they lead to can be read.
#ifndef ORVU_TESTS_WIN32_HTTP_CLIENT_H
#define ORVU_TESTS_WIN32_HTTP_CLIENT_H

#include <string>

namespace orvu::win32test {

struct HttpAnswer {
  unsigned long status = 0;  // 0: no answer
  std::string body;
  std::wstring location;  // the Location header of a redirect
};

HttpAnswer HttpGet(const std::wstring& url);

}  // namespace orvu::win32test

#endif  // ORVU_TESTS_WIN32_HTTP_CLIENT_H
