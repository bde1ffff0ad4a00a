// The redirect decision over any start address and any header block: a
// first byte (bit 0: the transfer is an upload), the address the transfer
// is at up to the first "\n", then the header lines as libcurl hands them
// over, each up to and with its "\n". Whatever the lines hold (status
// lines, "Location" in any spelling, folded and repeated headers), when
// the reader lets every line pass, each target libcurl could follow, read
// here on its own from the raw lines, is https when the start is https,
// and for an upload is the start's own origin.
#include <curl/curl.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/free_with.h"
#include "net/redirect_reader.h"
#include "net/url_origin.h"
#include "net/url_text.h"

namespace {

struct Address {
  std::string scheme, host, zone;
  long port = 0;
};

std::string Lowered(const char* text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

using Url = orvu::OwnedBy<CURLU, curl_url_cleanup>;

std::optional<std::string> Get(const Url& url, CURLUPart part, unsigned flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(url.get(), part, &raw, flags) != CURLUE_OK) return std::nullopt;
  std::string text(raw);
  curl_free(raw);
  return text;
}

// Where a connection to `text` goes, as libcurl reads the address it would
// request, written out and read once more.
std::optional<Address> AddressOf(const std::string& text) {
  const Url first(curl_url());
  if (curl_url_set(first.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  const std::optional<std::string> written = Get(first, CURLUPART_URL);
  const Url again(curl_url());
  if (!written || curl_url_set(again.get(), CURLUPART_URL, written->c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  const auto scheme = Get(again, CURLUPART_SCHEME);
  const auto host = Get(again, CURLUPART_HOST);
  const auto port = Get(again, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  return Address{Lowered(scheme->c_str()), Lowered(host->c_str()),
                 Get(again, CURLUPART_ZONEID).value_or(""), std::atol(port->c_str())};
}

// The address libcurl requests when it follows `location` from `start`.
std::optional<std::string> FollowedUrl(const std::string& start, const std::string& location) {
  const Url url(curl_url());
  if (curl_url_set(url.get(), CURLUPART_URL, start.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_URLENCODE | CURLU_ALLOW_SPACE) !=
          CURLUE_OK) {
    return std::nullopt;
  }
  return Get(url, CURLUPART_URL);
}

// A "Location" value taken the way libcurl copies a header's value out of
// its zero-terminated line buffer.
std::optional<std::string> RawLocation(const std::string& line) {
  if (line.size() < 9 || Lowered(line.substr(0, 9).c_str()) != "location:") return std::nullopt;
  const std::string buffer = line.substr(9);
  const char* start = buffer.c_str();
  while (*start && std::isspace(static_cast<unsigned char>(*start))) ++start;
  const char* end = std::strchr(start, '\r');
  if (!end) end = std::strchr(start, '\n');
  if (!end) end = start + std::strlen(start);
  while (end > start && std::isspace(static_cast<unsigned char>(end[-1]))) --end;
  if (end == start) return std::nullopt;  // libcurl follows no empty value
  return std::string(start, end);
}

long StatusOf(const std::string& line, long previous) {
  if (line.size() < 5 || Lowered(line.substr(0, 5).c_str()) != "http/") return previous;
  const std::size_t space = line.find(' ');
  return space == std::string::npos ? 0 : std::atol(line.c_str() + space + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool upload = (data[0] & 1) != 0;
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t startEnd = input.find('\n');
  if (startEnd == std::string::npos) return 0;
  // The transport hands libcurl the address escaped; the reader is given
  // libcurl's own text of it, the effective address.
  const std::string address = input.substr(0, startEnd);
  const std::optional<orvu::UrlOrigin> startOrigin = orvu::OriginOf(address);
  const Url sent(curl_url());
  if (curl_url_set(sent.get(), CURLUPART_URL, orvu::EscapeForTransport(address).c_str(), 0) != CURLUE_OK) {
    return 0;  // no transfer starts
  }
  const std::optional<std::string> effective = Get(sent, CURLUPART_URL);
  if (!effective) return 0;
  const std::string& start = *effective;

  std::vector<std::string> targets;
  bool admitted = true;
  long status = 0;
  for (std::size_t at = startEnd + 1; at < input.size();) {
    const std::size_t end = input.find('\n', at);
    const std::string line = input.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    at = end == std::string::npos ? input.size() : end + 1;
    status = StatusOf(line, status);
    admitted = admitted && orvu::AdmitsHeaderLine(line, status, start, startOrigin, upload);
    const std::optional<std::string> location = RawLocation(line);
    if (location && status >= 300 && status <= 399) {
      if (std::optional<std::string> followed = FollowedUrl(start, *location)) targets.push_back(*followed);
    }
  }
  if (!admitted) return 0;

  const std::optional<Address> from = AddressOf(start);
  for (const std::string& target : targets) {
    // libcurl reads the address it follows to once more before it
    // connects; one it cannot read (a space left in it) is not followed.
    const std::optional<Address> to = AddressOf(target);
    if (!to) continue;
    if (!from) std::abort();  // followed from an address libcurl cannot read
    if (to->scheme != "http" && to->scheme != "https") std::abort();
    if (from->scheme == "https" && to->scheme != "https") std::abort();
    if (upload && (to->scheme != from->scheme || to->host != from->host || to->port != from->port ||
                   to->zone != from->zone)) {
      std::abort();
    }
  }
  return 0;
}
