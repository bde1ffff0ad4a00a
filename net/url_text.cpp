#include "net/url_text.h"

#include "codec/hex_text.h"

namespace orvu {
namespace {

bool NeedsEscape(unsigned char byte, bool inQuery) {
  return byte <= 0x20 || byte == 0x7F || (inQuery && byte == '#');
}

}  // namespace

std::string EscapeForTransport(const std::string& url) {
  // Most addresses hold nothing to escape: one look, one copy.
  const std::size_t query = url.find('?');
  const auto clean = [&url](std::size_t from, std::size_t to, bool inQuery) {
    for (std::size_t i = from; i < to; ++i) {
      if (NeedsEscape(static_cast<unsigned char>(url[i]), inQuery)) return false;
    }
    return true;
  };
  const std::size_t split = query == std::string::npos ? url.size() : query + 1;
  if (clean(0, split, false) && clean(split, url.size(), true)) return url;
  std::string out;
  out.reserve(url.size() + 16);
  bool inQuery = false;
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    const bool escape = NeedsEscape(byte, inQuery);
    if (c == '?') inQuery = true;
    if (!escape) {
      out.push_back(c);
      continue;
    }
    AppendPercentEscape(out, byte);
  }
  return out;
}

}  // namespace orvu
