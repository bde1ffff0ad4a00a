// Which header lines let a transfer go on: a "Location" is read as
// libcurl reads it, and one that leads where the transfer may not go ends
// the transfer.
#include <gtest/gtest.h>

#include <string>

#include "net/redirect_reader.h"
#include "net/url_origin.h"

namespace orvu {
namespace {

TEST(RedirectReaderTest, ALocationIsReadAsLibcurlReadsItAndJudgedByWhereItLeads) {
  using namespace std::string_literals;
  const struct {
    std::string start;
    bool upload;
    long status;
    std::string line;
    bool admitted;
  } cases[] = {
      {"http://a.test/up", true, 302, "Location: /next\r\n", true},
      {"http://a.test/up", true, 307, "location:http://A.test:80/x\r\n", true},
      {"http://a.test/up", true, 302, "LOCATION:  http://b.test/\r\n", false},
      {"http://a.test/up", false, 302, "LOCATION:  http://b.test/\r\n", true},
      {"http://a.test/up", true, 302, "Location: http://a.test:8080/\r\n", false},
      {"http://a.test/up", true, 302, "Location: https://a.test/\r\n", false},
      // libcurl skips any white space before the value, \v and \f too.
      {"http://a.test/up", true, 301, "Location: \v\fhttp://b.test/\r\n", false},
      {"http://a.test/up", true, 301, "Location:\thttp://b.test/ \t\r\n", false},
      // The value ends at the first CR or zero byte.
      {"http://a.test/up", true, 302, "Location: /ok\r http://b.test/\r\n", true},
      {"http://a.test/up", true, 302, "Location: /ok\0http://b.test/\r\n"s, true},
      {"http://a.test/up", true, 302, "Location: http://b.test\0/\r\n"s, false},
      // Not a redirect: another status, no value, another header, a fold.
      {"http://a.test/up", true, 200, "Location: http://b.test/\r\n", true},
      {"http://a.test/up", true, 0, "Location: http://b.test/\r\n", true},
      {"http://a.test/up", true, 302, "Location:  \r\n", true},
      {"http://a.test/up", true, 302, "X-Location: http://b.test/\r\n", true},
      {"http://a.test/up", true, 302, " Location: http://b.test/\r\n", true},
      // Never from https to http, whether absolute or relative.
      {"https://a.test/get", false, 302, "Location: http://a.test/\r\n", false},
      {"https://a.test/get", false, 302, "Location: //b.test/\r\n", true},
      {"https://a.test/get", false, 303, "Location: https://b.test/\r\n", true},
      {"http://a.test/get", false, 302, "Location: ftp://a.test/\r\n", false},
      {"http://a.test/get", false, 302, "Location: http://a%25b/\r\n", false},
      // The same origin in another spelling is the same origin.
      {"http://0.0.1.170/up", true, 302, "Location: HTTP:/%3426\r\n", true},
      {"http://127.0.0.1:8080/up", true, 302, "Location: http://0x7f.1:8080/\r\n", true},
      {"http://[::1]/up", true, 302, "Location: http://[fe80::1%25eth0]/\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start + " " + std::to_string(c.status) + " " + c.line);
    EXPECT_EQ(AdmitsHeaderLine(c.line, c.status, c.start, OriginOf(c.start), c.upload), c.admitted);
  }
}

TEST(RedirectReaderTest, ATransferWithoutAnOriginFollowsNoRedirect) {
  EXPECT_FALSE(AdmitsHeaderLine("Location: /next\r\n", 302, "http://a%25b/", std::nullopt, false));
  EXPECT_TRUE(AdmitsHeaderLine("Content-Type: text/plain\r\n", 302, "", std::nullopt, false));
}

}  // namespace
}  // namespace orvu
