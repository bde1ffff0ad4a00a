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
