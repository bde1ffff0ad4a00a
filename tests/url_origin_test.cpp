// Origins as libcurl's URL parser reads them, and which browser addresses
// may hand a result over.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "net/service_endpoints.h"
#include "net/url_origin.h"

namespace orvu {
namespace {

TEST(UrlOriginTest, SchemeAndHostWithoutRegardToCaseAndDefaultPortsFilledIn) {
  const struct {
    const char* url;
    std::optional<UrlOrigin> origin;
  } cases[] = {
      {"https://Pay.Example.TEST/x?y#z", UrlOrigin{"https", "pay.example.test", 443}},
      {"HTTP://127.0.0.1/", UrlOrigin{"http", "127.0.0.1", 80}},
      {"http://127.0.0.1:8080", UrlOrigin{"http", "127.0.0.1", 8080}},
      {"https://[::1]:8443/p", UrlOrigin{"https", "[::1]", 8443}},
      // The host is what follows the user name, not what looks like one.
      {"https://pay.example.test:443@evil.example/p", UrlOrigin{"https", "evil.example", 443}},
      {"https://evil.example/?https://pay.example.test/", UrlOrigin{"https", "evil.example", 443}},
      {"http://a.test/q?x=a b", UrlOrigin{"http", "a.test", 80}},
      {"javascript:void(0)//#pcuser_weixinmessage?userinfo=1", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"ftp://a.test/", std::nullopt},
      {"pay.example.test/user_paysuccess?", std::nullopt},
      {"https:///three", UrlOrigin{"https", "three", 443}},  // as browsers read it too
      {"http://:80/", std::nullopt},
      // Escapes in a host decode to another host each time it is read.
      {"http:/44%%%44/:8x:70/", std::nullopt},
      {"http://pay.example.test%2Eevil.example/", UrlOrigin{"http", "pay.example.test.evil.example", 80}},
      {"http://a.test:99999/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const std::optional<UrlOrigin> origin = OriginOf(c.url);
    ASSERT_EQ(origin.has_value(), c.origin.has_value());
    if (origin) {
      EXPECT_EQ(origin->scheme, c.origin->scheme);
      EXPECT_EQ(origin->host, c.origin->host);
      EXPECT_EQ(origin->port, c.origin->port);
    }
  }
}

// Each form reads as one origin whichever way it arrives: as an address,
// as the target of a redirect, and as the origin's own text read again.
TEST(UrlOriginTest, EveryFormOfAHostReadsAsOneOriginOnEveryReading) {
  const struct {
    const char* url;
    const char* origin;  // nullptr: no origin
  } cases[] = {
      // Escaped hosts: decoded, then read as the decoded text would be.
      {"HTTP:/%3426", "http://0.0.1.170:80"},
      {"http://%31%32%37.0.0.1/", "http://127.0.0.1:80"},
      {"http://%30x7f.1/", "http://127.0.0.1:80"},
      {"HTTPS://%50ay.example.test:443/", "https://pay.example.test:443"},
      {"http://a%25b/", nullptr},
      {"http://a%2fb/", nullptr},
      {"http://%5B::1%5D/", nullptr},
      // Numeric hosts, dotted and undotted, octal and hexadecimal parts.
      {"http://426/", "http://0.0.1.170:80"},
      {"http://2130706433/", "http://127.0.0.1:80"},
      {"http://0x7F.1:8080/", "http://127.0.0.1:8080"},
      {"http://0177.0.0.1/", "http://127.0.0.1:80"},
      {"http://127.1/", "http://127.0.0.1:80"},
      {"http://0/", "http://0.0.0.0:80"},
      {"http://4294967296/", "http://4294967296:80"},  // too large: a name
      // Trailing dots stay: a name with one is another origin.
      {"http://Pay.Example.Test./", "http://pay.example.test.:80"},
      {"http://127.0.0.1./", "http://127.0.0.1.:80"},
      {"http://1.2.3.4%2e/", "http://1.2.3.4.:80"},
      // Upper case and default ports.
      {"HTTP://PAY.EXAMPLE.TEST:80/", "http://pay.example.test:80"},
      {"https://pay.example.test:0443/", "https://pay.example.test:443"},
      {"http://pay.example.test:443/", "http://pay.example.test:443"},
      // IPv6 literals: compressed as libcurl writes them; a zone is no origin.
      {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]:80"},
      {"https://[::FFFF:127.0.0.1]:8443/", "https://[::ffff:127.0.0.1]:8443"},
      {"http://[fe80::1%25eth0]/", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const std::optional<UrlOrigin> origin = OriginOf(c.url);
    ASSERT_EQ(origin.has_value(), c.origin != nullptr);
    EXPECT_EQ(RedirectOrigin("http://start.example.test/p", c.url), origin);
    if (!origin) continue;
    EXPECT_EQ(OriginText(*origin), c.origin);
    EXPECT_EQ(OriginOf(OriginText(*origin)), origin);
    EXPECT_EQ(OriginOf(OriginText(*origin) + "/path?q"), origin);
  }
}

class HandoffOriginTest : public ::testing::Test {
 protected:
  void TearDown() override { OverrideEndpointsForTesting(std::nullopt); }
  static void Use(const std::string& origins) {
    OverrideEndpointsForTesting(ServiceEndpoints{"https://Passport.Example.test/passport/",
                                                 "http://127.0.0.1:8080/pay/",
                                                 "http://127.0.0.1:9090/reader/", "", origins});
  }
};

TEST_F(HandoffOriginTest, ByDefaultThePassportAndPayServicesAreTrusted) {
  Use("");
  const struct {
    const char* address;
    bool trusted;
  } cases[] = {
      {"https://passport.example.test/passport/pcuser_qqmessage?userinfo=1&null&a&b", true},
      {"HTTPS://PASSPORT.EXAMPLE.TEST:443/elsewhere", true},
      {"http://127.0.0.1:8080/pay/user_paysuccess?usertype=1", true},
      {"http://127.0.0.1:8080/reader/", true},  // the origin counts, not the path
      {"http://passport.example.test/pcuser_qqmessage", false},  // another scheme
      {"https://passport.example.test:8443/pcuser_qqmessage", false},
      {"http://127.0.0.1:9090/reader/user_paysuccess?usertype=1", false},  // not a hand-off service
      {"http://127.0.0.1/pay/", false},
      {"https://evil.example/x?user_paysuccess?usertype=9", false},
      {"javascript:void(0)//#pcuser_weixinmessage?userinfo=attacker-1&null&x&y", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsTrustedHandoffAddress(c.address), c.trusted) << c.address;
  }
}

TEST_F(HandoffOriginTest, AConfiguredListReplacesTheServices) {
  Use("https://login.example.test  http://Pay.Example.test:81");
  EXPECT_TRUE(IsTrustedHandoffAddress("https://login.example.test:443/pcuser_qqmessage"));
  EXPECT_TRUE(IsTrustedHandoffAddress("http://pay.example.TEST:81/user_paysuccess?"));
  EXPECT_FALSE(IsTrustedHandoffAddress("https://passport.example.test/passport/pcuser_qqmessage"));
  EXPECT_FALSE(IsTrustedHandoffAddress("http://127.0.0.1:8080/pay/user_paysuccess?"));
}

}  // namespace
}  // namespace orvu
