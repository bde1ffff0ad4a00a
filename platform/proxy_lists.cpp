#include "platform/proxy_lists.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>

namespace orvu::platform {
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
  // `star` is the last "*" met, `resume` the text position where its run ends. On a mismatch the
  // run grows by one character and matching restarts after the star: "*.b" on "a.c.b" fails at
  // "c", then the run grows to "a.c" and ".b" fits.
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

struct Kept {
  SystemProxy answer;
  // Steady time, so a change of the wall clock neither prolongs nor shortens an answer's life.
  std::chrono::steady_clock::time_point until;
};
constexpr std::chrono::minutes kKeptFor{5};

struct KeptAnswers {
  std::mutex lock;
  std::map<std::string, Kept> byOrigin;
  // A copy rather than a reference into byOrigin, whose entries are erased once expired.
  std::optional<Kept> latest;
};
// Never destroyed: operation threads may still ask while the host's exit
// handlers run.
KeptAnswers& Answers() {
  static auto* answers = new KeptAnswers;
  return *answers;
}

std::string KeyOf(const RequestTarget& target) {
  return target.scheme + "://" + target.host + ":" + std::to_string(target.port);
}

}  // namespace

std::optional<RequestTarget> TargetOf(std::string_view url) {
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  RequestTarget target;
  target.scheme = Lowered(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  std::string_view host = rest;
  std::string_view port;
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // The brackets are dropped, so "[::1]:8080" gives host "::1" and port 8080; OriginUrl puts
    // them back.
    host = rest.substr(1, close - 1);
    if (close + 1 < rest.size() && rest[close + 1] == ':') port = rest.substr(close + 2);
  } else if (const std::size_t sep = rest.rfind(':'); sep != std::string_view::npos) {
    host = rest.substr(0, sep);
    port = rest.substr(sep + 1);
  }
  if (host.empty()) return std::nullopt;
  target.host = Lowered(host);
  if (port.empty()) {
    target.port = target.scheme == "https" ? 443 : 80;
  } else {
    target.port = std::atoi(std::string(port).c_str());
    // Text without leading digits comes out of atoi as 0 and is refused here too.
    if (target.port <= 0 || target.port > 65535) return std::nullopt;
  }
  return target;
}

std::string OriginUrl(const RequestTarget& target) {
  const bool ipv6 = target.host.find(':') != std::string::npos;
  const std::string host = ipv6 ? "[" + target.host + "]" : target.host;
  return target.scheme + "://" + host + ":" + std::to_string(target.port) + "/";
}

bool InNoProxyList(std::string_view list, const RequestTarget& target) {
  if (list == "*") return true;
  std::string_view host = target.host;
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

bool InBypassList(std::string_view list, const RequestTarget& target) {
  const std::string hostPort = target.host + ":" + std::to_string(target.port);
  const std::string schemeHost = target.scheme + "://" + target.host;
  for (const std::string_view entry : Entries(list, ";, \t\r\n")) {
    if (Lowered(entry) == "<local>") {
      // The colon test keeps IPv6 addresses out, which have no dot either but are not local names.
      if (target.host.find('.') == std::string::npos && target.host.find(':') == std::string::npos)
        return true;
      continue;
    }
    if (Matches(entry, target.host) || Matches(entry, hostPort) || Matches(entry, schemeHost))
      return true;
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

std::optional<SystemProxy> KeptAnswer(const RequestTarget& target) {
  KeptAnswers& answers = Answers();
  std::lock_guard hold(answers.lock);
  const auto found = answers.byOrigin.find(KeyOf(target));
  if (found == answers.byOrigin.end()) return std::nullopt;
  // Erasing makes the caller look the proxy up afresh and keep the new answer.
  if (std::chrono::steady_clock::now() >= found->second.until) {
    answers.byOrigin.erase(found);
    return std::nullopt;
  }
  return found->second.answer;
}

void KeepAnswer(const RequestTarget& target, const SystemProxy& answer) {
  KeptAnswers& answers = Answers();
  std::lock_guard hold(answers.lock);
  const Kept kept{answer, std::chrono::steady_clock::now() + kKeptFor};
  // Replaces an earlier answer for the origin and restarts its five minutes.
  answers.byOrigin[KeyOf(target)] = kept;
  answers.latest = kept;
}

// The answer may belong to another origin, so it is only a guess for callers that cannot wait for
// a full look-up.
std::optional<SystemProxy> LatestKeptAnswer() {
  KeptAnswers& answers = Answers();
  std::lock_guard hold(answers.lock);
  if (!answers.latest || std::chrono::steady_clock::now() >= answers.latest->until) return std::nullopt;
  return answers.latest->answer;
}

}  // namespace orvu::platform
