// Answers that become the next query: a key answer in the login query and
// an authorize answer in the QQ/WeChat login query, each as the transport
// hands it on (up to its first zero byte) and as the transport sends the
// query (with its escapes). The URL is one libcurl reads with the query as
// built, holds no byte that cannot stand in a URL, and the query ends with
// the signature of what comes before it.
#include <curl/curl.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codec/free_with.h"
#include "net/transport.h"
#include "net/url_text.h"
#include "workers/account_queries.h"
#include "workers/request_fields.h"
#include "workers/cnet_third.h"

namespace {

using UrlHandle = orvu::OwnedBy<CURLU, curl_url_cleanup>;
void FreeCurlText(char* text) { curl_free(text); }

void Check(const std::string& base, const std::string& query, std::string_view answer) {
  // The answer stands in the query as it came, and the signature is last.
  if (query.find(answer) == std::string::npos) std::abort();
  const std::size_t flag = query.rfind("flag=");
  if (flag == std::string::npos || query.size() != flag + 37) std::abort();
  if (query.substr(flag) != orvu::SignParams(query.substr(0, flag), orvu::SigningKey::Request)) {
    std::abort();
  }

  const std::string url = orvu::EscapeForTransport(base + query);
  const std::size_t question = url.find('?');
  for (std::size_t i = 0; i < url.size(); ++i) {
    const auto byte = static_cast<unsigned char>(url[i]);
    if (byte <= 0x20 || byte == 0x7F || (i > question && url[i] == '#')) std::abort();
  }
  const UrlHandle handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    std::abort();
  }
  char* raw = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_QUERY, &raw, 0) != CURLUE_OK || !raw) std::abort();
  const orvu::OwnedBy<char, FreeCurlText> read(raw);
  if (url.substr(question + 1) != read.get()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view answer =
      orvu::UpToFirstZero(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string text(answer);
  const std::string base = "https://127.0.0.1:8443/passport/officeuser_login?";
  orvu::AccountFields fields;
  fields.account = "a@example.test";
  fields.passwordHash = "5ebe2294ecd0e0f08eab7690d2a6ee69";
  Check(base, orvu::BuildLoginQuery(fields, text), answer);
  Check(base, orvu::ExternalLoginQuery(text), answer);
  return 0;
}
