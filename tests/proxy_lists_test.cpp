// The proxy texts both halves of the platform layer read: request
// addresses, libcurl's no_proxy list, the Windows bypass and proxy lists.
#include <gtest/gtest.h>

#include "platform/proxy_lists.h"

namespace orvu::platform {
namespace {

RequestTarget Target(const std::string& url) {
  const std::optional<RequestTarget> target = TargetOf(url);
  EXPECT_TRUE(target) << url;
  return target.value_or(RequestTarget{});
}

TEST(ProxyListsTest, ARequestAddressGivesItsSchemeHostAndPort) {
  const struct {
    const char* url;
    const char* scheme;
    const char* host;
    int port;
  } cases[] = {
      {"https://Passport.Example.TEST/passport/x?a=b", "https", "passport.example.test", 443},
      {"http://127.0.0.1:8080/pay/", "http", "127.0.0.1", 8080},
      {"http://user:pw@host.test:81", "http", "host.test", 81},
      {"HTTP://[::1]:9/x", "http", "::1", 9},
      {"http://[fe80::1]/", "http", "fe80::1", 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const RequestTarget target = Target(c.url);
    EXPECT_EQ(target.scheme, c.scheme);
    EXPECT_EQ(target.host, c.host);
    EXPECT_EQ(target.port, c.port);
  }
  for (const char* bad : {"no-scheme", "http://", "http://host:0/", "http://host:70000/", "http://[::1/"}) {
    EXPECT_FALSE(TargetOf(bad)) << bad;
  }
  EXPECT_EQ(OriginUrl(Target("http://[::1]:9/x?q")), "http://[::1]:9/");
}

// Whether a list names a request's address, for either kind of list.
struct BypassCase {
  const char* list;
  const char* url;
  bool bypassed;
};

template <std::size_t N>
void ExpectBypassed(bool (*inList)(std::string_view, const RequestTarget&),
                    const BypassCase (&cases)[N]) {
  for (const BypassCase& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " / " + c.url);
    EXPECT_EQ(inList(c.list, Target(c.url)), c.bypassed);
  }
}

// As libcurl reads no_proxy (with the address ranges it reads since 7.86).
TEST(ProxyListsTest, NoProxyMatchesAHostTheNamesUnderItAndAddressRanges) {
  const BypassCase cases[] = {
      {"example.test", "http://example.test/", true},
      {"example.test", "http://api.example.test/", true},
      {"example.test", "http://badexample.test/", false},
      {".example.test", "https://example.test/", true},
      {"localhost, 127.0.0.1", "http://127.0.0.1:8080/", true},
      {"localhost 127.0.0.1", "http://127.0.0.2/", false},
      {"*", "http://anything.test/", true},
      {"Example.TEST", "http://www.example.test/", true},
      {"::1", "http://[::1]:80/", true},
      {"[::1]", "http://[::1]:80/", false},
      {"", "http://example.test/", false},
      {"example.test.", "http://www.example.test./", true},
      {"127.0.0.0/8", "http://127.0.0.1:8080/", true},
      {"127.0.0.0/8", "http://128.0.0.1/", false},
      {"10.1.0.0/16,192.168.1.7", "http://10.1.200.3/", true},
      {"10.1.0.0/16,192.168.1.7", "http://192.168.1.70/", false},
      {".127.0.0.1", "http://127.0.0.1/", false},  // an address matches only as an address
      {"0.0.1", "http://127.0.0.1/", false},
      {"127.0.0.1/33", "http://127.0.0.1/", false},
      {"fd00::/8", "http://[fd12:3456::1]/", true},
      {"fd00::/8", "http://[fe80::1]/", false},
      {"::ffff:127.0.0.1", "http://[::ffff:7f00:1]/", true},
      {"*, example.test", "http://other.test/", false},  // "*" only as the whole list
  };
  ExpectBypassed(&InNoProxyList, cases);
}

TEST(ProxyListsTest, TheWindowsBypassListTakesPatternsAndLocalNames) {
  const BypassCase cases[] = {
      {"<local>", "http://intranet/", true},
      {"<local>", "http://intranet.example.test/", false},
      {"<local>", "http://[::1]/", false},
      {"*.example.test", "http://a.example.test/", true},
      {"*.example.test", "http://example.test/", false},
      {"<local>;*.example.test", "https://b.EXAMPLE.test/", true},
      {"10.0.0.?", "http://10.0.0.7/", true},
      {"10.0.0.?", "http://10.0.0.17/", false},
      {"127.0.0.1:8080", "http://127.0.0.1:8080/", true},
      {"127.0.0.1:8080", "http://127.0.0.1:8081/", false},
      {"https://secure.test", "https://secure.test/", true},
      {"https://secure.test", "http://secure.test/", false},
      {"a.test, b.test", "http://b.test/", true},
  };
  ExpectBypassed(&InBypassList, cases);
}

TEST(ProxyListsTest, AWindowsProxyListGivesTheProxiesOfTheSchemeInOrder) {
  using List = std::vector<std::string>;
  const struct {
    const char* list;
    const char* scheme;
    List proxies;
  } cases[] = {
      {"127.0.0.1:3128", "https", List{"http://127.0.0.1:3128"}},
      {"a.test:1;b.test:2", "http", List{"http://a.test:1", "http://b.test:2"}},
      {"http=a.test:1;https=b.test:2", "https", List{"http://b.test:2"}},
      {"http=a.test:1", "https", List{}},
      {"HTTPS=b.test:2 c.test:3", "https", List{"http://b.test:2", "http://c.test:3"}},
      {"socks5://s.test:1080", "http", List{"socks5://s.test:1080"}},
      {"", "http", List{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(ProxiesForScheme(c.list, c.scheme), c.proxies);
  }
}

}  // namespace
}  // namespace orvu::platform
