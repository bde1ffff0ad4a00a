/*
 * One pass over a URL that leaves "%" alone, so escapes already there survive.
 */
#include "net/url_text.h"

#include "codec/hex_text.h"

namespace orvu {

std::string EscapeForTransport(const std::string& url) {
  std::string out;
  out.reserve(url.size());
  bool inQuery = false;
  for (const char c : url) {
    // Unsigned, or bytes from 0x80 up could count as negative and be escaped.
    const auto byte = static_cast<unsigned char>(c);
    // In "a#b?c#d" only the second "#" is escaped.
    const bool escape = byte <= 0x20 || byte == 0x7F || (inQuery && c == '#');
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
