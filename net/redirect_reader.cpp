/*
 * Judges one header line at a time by its arguments alone, keeping nothing between calls. Lines of
 * a response outside 3xx pass; within 3xx a location value is resolved against the current address
 * and its origin held against the one the transfer started from.
 */
#include "net/redirect_reader.h"

namespace orvu {
namespace {

// libcurl's white space: space and \t to \r.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Folds the case of `text` alone, so `prefix` must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::optional<std::string_view> LocationValue(std::string_view line) {
  constexpr std::string_view kName = "location:";
  if (!StartsWithNoCase(line, kName)) return std::nullopt;
  std::string_view value = line.substr(kName.size());
  while (!value.empty() && IsSpace(value.front())) value.remove_prefix(1);
  // The explicit length 3 keeps the zero byte in the set; without it the literal would end before
  // that byte.
  value = value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
  while (!value.empty() && IsSpace(value.back())) value.remove_suffix(1);
  return value;
}

bool RedirectAllowed(const std::optional<UrlOrigin>& start, const std::optional<UrlOrigin>& target,
                     bool sameOriginOnly) {
  // An origin that could not be worked out, on either side, refuses the redirect.
  if (!start || !target) return false;
  if (start->scheme == "https" && target->scheme != "https") return false;
  return !sameOriginOnly || *target == *start;
}

}  // namespace

bool AdmitsHeaderLine(std::string_view line, long status, const std::string& current,
                      const std::optional<UrlOrigin>& start, bool sameOriginOnly) {
  if (status < 300 || status > 399) return true;
  const std::optional<std::string_view> location = LocationValue(line);
  // An empty value is no redirect: libcurl follows none.
  if (!location || location->empty()) return true;
  return RedirectAllowed(start, RedirectOrigin(current, std::string(*location)), sameOriginOnly);
}

}  // namespace orvu
