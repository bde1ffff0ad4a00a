#include "net/url_origin.h"

#include <curl/curl.h>

#include <algorithm>
#include <sstream>

#include "codec/free_with.h"
#include "net/service_endpoints.h"
#include "net/url_text.h"

namespace orvu {
namespace {

using UrlHandle = OwnedBy<CURLU, curl_url_cleanup>;

void FreeCurlText(char* text) { curl_free(text); }

std::optional<std::string> Part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(url, which, &raw, flags) != CURLUE_OK || !raw) return std::nullopt;
  const OwnedBy<char, FreeCurlText> part(raw);
  return std::string(part.get());
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

// Reads `url` into `handle`; relative to what the handle holds already. A
// space or a control byte is read escaped, as the transport would send it:
// in a path or query it changes nothing, in a host it makes no host.
bool SetUrl(CURLU* handle, const std::string& url) {
  const std::string escaped = EscapeForTransport(url);
  return curl_url_set(handle, CURLUPART_URL, escaped.c_str(), 0) == CURLUE_OK;
}

// libcurl hands the host back with its escapes decoded, so a host written
// with "%" can read as another text the next time; a name or an address
// literal holds none of that, and such a host is no origin.
bool IsHostText(const std::string& host) {
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_' || c == '[' || c == ']' || c == ':';
  });
}

std::optional<UrlOrigin> ReadOnce(CURLU* handle) {
  const std::optional<std::string> scheme = Part(handle, CURLUPART_SCHEME);
  const std::optional<std::string> host = Part(handle, CURLUPART_HOST);
  const std::optional<std::string> port = Part(handle, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port || host->empty() || !IsHostText(*host)) return std::nullopt;
  // An IPv6 zone is not part of the host text, so its origin would read
  // back as the address on another interface.
  if (Part(handle, CURLUPART_ZONEID)) return std::nullopt;
  UrlOrigin origin{Lower(*scheme), Lower(*host), 0};
  if (origin.scheme != "http" && origin.scheme != "https") return std::nullopt;
  try {
    origin.port = std::stol(*port);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return origin;
}

std::optional<UrlOrigin> ReadOriginText(const UrlOrigin& origin) {
  const UrlHandle handle(curl_url());
  const std::string text = OriginText(origin);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  return ReadOnce(handle.get());
}

// A host that no reading can turn into another: a name whose last label
// starts with a letter (no number reads so), or an address already in the
// dotted form libcurl writes. Only a host written with escapes settles
// otherwise, and libcurl hands those back decoded.
bool ReadsBackAsItself(const std::string& host) {
  const std::size_t dot = host.rfind('.');
  const char first = host[dot == std::string::npos ? 0 : dot + 1];
  if (first >= 'a' && first <= 'z') return true;
  int parts = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = host.find('.', start);
    const std::string part = host.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const bool number = !part.empty() && part.size() <= 3 &&
                        std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                        (part.size() == 1 || part.front() != '0') && std::stoi(part) <= 255;
    if (!number) return false;
    ++parts;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts == 4;
}

// libcurl brings a numeric host to its dotted form only when it reads the
// host as written: "%34" + "26" comes back as the host "426", which read
// again is the address 0.0.1.170, as the resolver reads it too. So the
// origin is the form that reading its own text gives back unchanged; one
// that does not settle within a few readings is no origin.
std::optional<UrlOrigin> Settled(std::optional<UrlOrigin> origin) {
  if (origin && ReadsBackAsItself(origin->host)) return origin;
  for (int reading = 0; reading < 3 && origin; ++reading) {
    std::optional<UrlOrigin> again = ReadOriginText(*origin);
    if (again == origin) return origin;
    origin = std::move(again);
  }
  return std::nullopt;
}

}  // namespace

std::string OriginText(const UrlOrigin& origin) {
  return origin.scheme + "://" + origin.host + ":" + std::to_string(origin.port);
}

std::optional<UrlOrigin> OriginOf(const std::string& url) {
  // No default scheme: an address without one is no address.
  const UrlHandle handle(curl_url());
  if (!handle || !SetUrl(handle.get(), url)) return std::nullopt;
  return Settled(ReadOnce(handle.get()));
}

std::optional<UrlOrigin> RedirectOrigin(const std::string& from, const std::string& location) {
  // The target is read as libcurl reads it when it follows: on the handle
  // that holds the current address, with spaces allowed and escaped.
  const UrlHandle handle(curl_url());
  if (!handle || !SetUrl(handle.get(), from) ||
      curl_url_set(handle.get(), CURLUPART_URL, location.c_str(),
                   CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK) {
    return std::nullopt;
  }
  return Settled(ReadOnce(handle.get()));
}

bool IsUsableProxyAddress(const std::string& address) {
  const UrlHandle handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, address.c_str(),
                              CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME) != CURLUE_OK) {
    return false;
  }
  const std::optional<std::string> scheme = Part(handle.get(), CURLUPART_SCHEME);
  const std::optional<std::string> host = Part(handle.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return false;
  const std::string lowered = Lower(*scheme);
  constexpr const char* kProxySchemes[] = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
  if (std::none_of(std::begin(kProxySchemes), std::end(kProxySchemes),
                   [&lowered](const char* known) { return lowered == known; })) {
    return false;
  }
  for (const CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD}) {
    char* raw = nullptr;
    const CURLUcode got = curl_url_get(handle.get(), part, &raw, CURLU_URLDECODE);
    const OwnedBy<char, FreeCurlText> text(raw);
    if (got == CURLUE_NO_USER || got == CURLUE_NO_PASSWORD) continue;
    if (got != CURLUE_OK || !text) return false;
    for (const char* c = text.get(); *c != '\0'; ++c) {
      const auto byte = static_cast<unsigned char>(*c);
      if (byte < 0x20 || byte == 0x7F) return false;
    }
  }
  return true;
}

std::vector<UrlOrigin> OriginsOf(const std::string& list) {
  std::vector<UrlOrigin> origins;
  std::istringstream words(list);
  for (std::string word; words >> word;) {
    if (std::optional<UrlOrigin> origin = OriginOf(word)) origins.push_back(std::move(*origin));
  }
  return origins;
}

bool IsTrustedHandoffAddress(const std::string& address) {
  const std::optional<UrlOrigin> origin = OriginOf(address);
  if (!origin) return false;
  const ServiceEndpoints& endpoints = CurrentEndpoints();
  const std::vector<UrlOrigin> trusted =
      endpoints.handoffOrigins.empty()
          ? OriginsOf(endpoints.passportBase + " " + endpoints.payBase)
          : OriginsOf(endpoints.handoffOrigins);
  return std::find(trusted.begin(), trusted.end(), *origin) != trusted.end();
}

}  // namespace orvu
