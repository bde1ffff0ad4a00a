// The origin check of NetSDK_GetUrl over any address: an address is
// trusted only when its origin, read by libcurl, is one of the trusted
// ones, and an origin written back as text reads as the same origin.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/service_endpoints.h"
#include "net/url_origin.h"

namespace {

std::string WrittenOut(const orvu::UrlOrigin& origin) {
  return origin.scheme + "://" + origin.host + ":" + std::to_string(origin.port);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Two trusted origins, one on a default port, one with upper case.
  orvu::OverrideEndpointsForTesting(orvu::ServiceEndpoints{
      "https://passport.example.test/passport/", "http://PAY.example.test:8080/pay/",
      "http://reader.example.test/reader/", "", ""});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string address(reinterpret_cast<const char*>(data), size);
  const std::optional<orvu::UrlOrigin> origin = orvu::OriginOf(address.c_str());
  const bool trusted = orvu::IsTrustedHandoffAddress(address.c_str());
  if (!origin) {
    if (trusted) std::abort();
    return 0;
  }
  if (origin->scheme != "http" && origin->scheme != "https") std::abort();
  const std::optional<orvu::UrlOrigin> again = orvu::OriginOf(WrittenOut(*origin));
  if (!again || !(*again == *origin)) std::abort();
  const bool expected = *origin == orvu::UrlOrigin{"https", "passport.example.test", 443} ||
                        *origin == orvu::UrlOrigin{"http", "pay.example.test", 8080};
  if (trusted != expected) std::abort();
  return 0;
}
