// The proxy texts the route reads against a request's origin: libcurl's
// no_proxy list, the Windows bypass and proxy lists, libproxy's answers.
#include <gtest/gtest.h>

#include "net/proxy_lists.h"

namespace orvu {
namespace {

UrlOrigin Target(const std::string& url) {
  const std::optional<UrlOrigin> origin = OriginOf(url);
  EXPECT_TRUE(origin) << url;
  return origin.value_or(UrlOrigin{});
}

// Whether a list names a request's address, for either kind of list.
struct BypassCase {
  const char* list;
  const char* url;
  bool bypassed;
};

template <std::size_t N>
void ExpectBypassed(bool (*inList)(std::string_view, const UrlOrigin&),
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

// Here an entry must match the whole host, so *.example.test leaves out example.test itself, and ?
// stands for exactly one character. A port or scheme in an entry narrows it. The <local> entry
// takes names without a dot, but not ::1, which has none either.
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

TEST(ProxyListsTest, LibproxysEntriesBecomeProxiesLibcurlTakes) {
  const struct {
    const char* entry;
    std::optional<std::string> proxy;
  } cases[] = {
      {"direct://", ""},
      {"http://p.test:3128", "http://p.test:3128"},
      {"socks://s.test:1080", "socks5://s.test:1080"},
      {"SOCKS5://s.test:1080", "SOCKS5://s.test:1080"},
      {"ftp://p.test:21", std::nullopt},
      {"p.test:3128", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CurlProxyOf(c.entry), c.proxy) << c.entry;
}

}  // namespace
}  // namespace orvu
