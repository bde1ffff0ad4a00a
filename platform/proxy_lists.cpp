/*
 * Takes request addresses and proxy lists apart and keeps found proxies for a limited time.
 * TargetOf reduces a URL to scheme, host and port in lower case; the list checks compare against
 * that form and the kept answers are keyed by it, so differently written URLs of one origin share
 * an answer. The kept answers sit in one process-wide table behind one lock, while the parsing
 * functions hold no state.
 */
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
  for (std::string_view entry : Entries(list, ", \t")) {
    if (entry == "*") return true;
    while (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    if (!entry.empty() && entry.front() == '[' && entry.back() == ']') {
      entry = entry.substr(1, entry.size() - 2);
    }
    const std::string name = Lowered(entry);
    if (name.empty()) continue;
    const std::string& host = target.host;
    if (host == name) return true;
    if (host.size() > name.size() && host.compare(host.size() - name.size(), name.size(), name) == 0 &&
        host[host.size() - name.size() - 1] == '.') {
      return true;
    }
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
