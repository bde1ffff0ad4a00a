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

std::optional<UrlOrigin> OriginOfHandle(CURLU* handle) {
  const std::optional<std::string> scheme = Part(handle, CURLUPART_SCHEME);
  const std::optional<std::string> host = Part(handle, CURLUPART_HOST);
  const std::optional<std::string> port = Part(handle, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port || host->empty() || !IsHostText(*host)) return std::nullopt;
  UrlOrigin origin{Lower(*scheme), Lower(*host), 0};
  if (origin.scheme != "http" && origin.scheme != "https") return std::nullopt;
  try {
    origin.port = std::stol(*port);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return origin;
}

}  // namespace

std::optional<UrlOrigin> OriginOf(const std::string& url) {
  // No default scheme: an address without one is no address.
  const UrlHandle handle(curl_url());
  if (!handle || !SetUrl(handle.get(), url)) return std::nullopt;
  return OriginOfHandle(handle.get());
}

std::optional<UrlOrigin> RedirectOrigin(const std::string& from, const std::string& location) {
  const UrlHandle handle(curl_url());
  if (!handle || !SetUrl(handle.get(), from) || !SetUrl(handle.get(), location)) return std::nullopt;
  return OriginOfHandle(handle.get());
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
  const ServiceEndpoints endpoints = CurrentEndpoints();
  const std::vector<UrlOrigin> trusted =
      endpoints.handoffOrigins.empty()
          ? OriginsOf(endpoints.passportBase + " " + endpoints.payBase)
          : OriginsOf(endpoints.handoffOrigins);
  return std::find(trusted.begin(), trusted.end(), *origin) != trusted.end();
}

}  // namespace orvu
