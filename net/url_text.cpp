#include "net/url_text.h"

namespace orvu {

std::string EscapeForTransport(const std::string& url) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  bool inQuery = false;
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    const bool escape = byte <= 0x20 || byte == 0x7F || (inQuery && c == '#');
    if (c == '?') inQuery = true;
    if (!escape) {
      out.push_back(c);
      continue;
    }
    out.push_back('%');
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0F]);
  }
  return out;
}

}  // namespace orvu
