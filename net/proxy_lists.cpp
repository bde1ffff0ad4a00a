#include "net/proxy_lists.h"

namespace orvu {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

// The entries of a list, split at any of `separators`, empty ones left out.
std::vector<std::string_view> Entries(std::string_view list, std::string_view separators) {
  std::vector<std::string_view> entries;
  while (!list.empty()) {
    const std::size_t end = list.find_first_of(separators);
    const std::string_view entry = list.substr(0, end);
    if (!entry.empty()) entries.push_back(entry);
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return entries;
}

// The pieces of `text` between each `separator`, empty ones kept.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t at = text.find(separator);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

// An IPv4 or IPv6 address literal as its bytes (4 or 16 of them).
struct IpAddress {
  std::vector<unsigned char> bytes;
};

// Four decimal parts of 0 to 255, none with a leading zero.
std::optional<IpAddress> Ipv4Literal(std::string_view text) {
  IpAddress address;
  for (std::string_view part : Split(text, '.')) {
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part.front() == '0')) return std::nullopt;
    int value = 0;
    for (const char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return std::nullopt;
    address.bytes.push_back(static_cast<unsigned char>(value));
  }
  if (address.bytes.size() != 4) return std::nullopt;
  return address;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Groups of up to four hex digits, one "::" for a run of zero groups, the
// last 32 bits optionally written as IPv4.
std::optional<IpAddress> Ipv6Literal(std::string_view text) {
  std::vector<unsigned char> head;
  std::vector<unsigned char> tail;
  const std::size_t gap = text.find("::");
  if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  const auto groups = [](std::string_view part, std::vector<unsigned char>& out, bool last) {
    if (part.empty()) return true;
    const std::vector<std::string_view> pieces = Split(part, ':');
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const std::string_view piece = pieces[i];
      if (last && i + 1 == pieces.size() && piece.find('.') != std::string_view::npos) {
        const std::optional<IpAddress> v4 = Ipv4Literal(piece);
        if (!v4) return false;
        out.insert(out.end(), v4->bytes.begin(), v4->bytes.end());
        continue;
      }
      if (piece.empty() || piece.size() > 4) return false;
      int value = 0;
      for (const char c : piece) {
        const int digit = HexValue(c);
        if (digit < 0) return false;
        value = value * 16 + digit;
      }
      out.push_back(static_cast<unsigned char>(value >> 8));
      out.push_back(static_cast<unsigned char>(value & 0xFF));
    }
    return true;
  };
  if (gap == std::string_view::npos) {
    if (!groups(text, head, true) || head.size() != 16) return std::nullopt;
    return IpAddress{head};
  }
  if (!groups(text.substr(0, gap), head, false) || !groups(text.substr(gap + 2), tail, true) ||
      head.size() + tail.size() > 14) {
    return std::nullopt;
  }
  head.resize(16 - tail.size(), 0);
  head.insert(head.end(), tail.begin(), tail.end());
  return IpAddress{head};
}

std::optional<IpAddress> IpLiteral(std::string_view text) {
  if (std::optional<IpAddress> v4 = Ipv4Literal(text)) return v4;
  if (text.find(':') != std::string_view::npos) return Ipv6Literal(text);
  return std::nullopt;
}

// libcurl's reading of an address entry: the address itself, or with
// "/bits" a range of the first that many bits (none or 0: all of them).
bool InRange(const IpAddress& address, std::string_view entry) {
  int bits = 0;
  if (const std::size_t slash = entry.find('/'); slash != std::string_view::npos) {
    // Read as atoi does: the leading digits.
    for (const char c : entry.substr(slash + 1)) {
      if (c < '0' || c > '9' || bits > 1000) break;
      bits = bits * 10 + (c - '0');
    }
    entry = entry.substr(0, slash);
  }
  const std::optional<IpAddress> network = IpLiteral(entry);
  if (!network || network->bytes.size() != address.bytes.size()) return false;
  const int width = static_cast<int>(address.bytes.size()) * 8;
  if (bits == 0) bits = width;
  if (bits > width) return false;
  for (int bit = 0; bit < bits; ++bit) {
    const int mask = 0x80 >> (bit % 8);
    if ((address.bytes[bit / 8] & mask) != (network->bytes[bit / 8] & mask)) return false;
  }
  return true;
}

// "*" any run of characters, "?" one; case-insensitive.
bool Matches(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The host as the lists write it: an IPv6 address without its brackets.
std::string_view BareHost(const UrlOrigin& origin) {
  std::string_view host = origin.host;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return host;
}

}  // namespace

bool InNoProxyList(std::string_view list, const UrlOrigin& origin) {
  if (list == "*") return true;
  std::string_view host = BareHost(origin);
  const std::optional<IpAddress> address = IpLiteral(host);
  if (!address && !host.empty() && host.back() == '.') host.remove_suffix(1);
  for (std::string_view entry : Entries(list, ", \t")) {
    if (address) {
      if (InRange(*address, entry)) return true;
      continue;
    }
    if (entry.back() == '.') entry.remove_suffix(1);
    if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    if (entry.empty() || entry.size() > host.size()) continue;
    const std::string_view tail = host.substr(host.size() - entry.size());
    if (Lowered(tail) != Lowered(entry)) continue;
    if (entry.size() == host.size() || host[host.size() - entry.size() - 1] == '.') return true;
  }
  return false;
}

bool InBypassList(std::string_view list, const UrlOrigin& origin) {
  const std::string host(BareHost(origin));
  const std::string hostPort = host + ":" + std::to_string(origin.port);
  const std::string schemeHost = origin.scheme + "://" + host;
  for (const std::string_view entry : Entries(list, ";, \t\r\n")) {
    if (Lowered(entry) == "<local>") {
      if (host.find('.') == std::string::npos && host.find(':') == std::string::npos) return true;
      continue;
    }
    if (Matches(entry, host) || Matches(entry, hostPort) || Matches(entry, schemeHost)) return true;
  }
  return false;
}

std::vector<std::string> ProxiesForScheme(std::string_view list, std::string_view scheme) {
  std::vector<std::string> proxies;
  for (std::string_view entry : Entries(list, "; \t\r\n")) {
    if (const std::size_t equals = entry.find('='); equals != std::string_view::npos) {
      if (Lowered(entry.substr(0, equals)) != Lowered(scheme)) continue;
      entry.remove_prefix(equals + 1);
    }
    if (entry.empty()) continue;
    const bool namesScheme = entry.find("://") != std::string_view::npos;
    proxies.push_back(namesScheme ? std::string(entry) : "http://" + std::string(entry));
  }
  return proxies;
}


std::optional<std::string> CurlProxyOf(std::string_view entry) {
  if (entry == "direct://") return std::string();
  const std::size_t colon = entry.find("://");
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string scheme = Lowered(entry.substr(0, colon));
  if (scheme == "socks") return "socks5" + std::string(entry.substr(colon));
  for (const std::string_view usable : {"http", "https", "socks4", "socks4a", "socks5", "socks5h"}) {
    if (scheme == usable) return std::string(entry);
  }
  return std::nullopt;
}

}  // namespace orvu
