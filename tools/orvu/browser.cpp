/*
 * Walks from one web address to the next until the library recognises one as a result. Each round
 * first asks ClassifyAddress about the current address, and only when that yields nothing is the
 * page fetched with libcurl. A redirect supplies the next address directly; a page with status 200
 * has its first form read by a small HTML scanner and turned into a GET address. Failures travel
 * as text in the error fields, not as exceptions, and the walk is bounded by a fixed number of
 * rounds.
 */
#include "tools/orvu/browser.h"

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <vector>

#include "codec/build_settings.h"
#include "codec/hex_text.h"

namespace orvu::tool {
namespace {

// Redirects use up rounds as well as forms, so a loop of redirects ends too.
constexpr int kMaxSteps = 10;
constexpr long kTimeoutSeconds = 15;

struct Page {
  long status = 0;
  std::string body;
  std::string redirect;  // where a redirect leads, resolved
  std::string error;
};

// libcurl may deliver a body in several pieces, hence the append. It treats a return value other
// than the number of bytes offered as a write error and aborts the transfer.
std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* page) {
  static_cast<Page*>(page)->body.append(data, size * count);
  return size * count;
}

// One GET, redirects not followed: the host's browser reports each address.
Page Fetch(const std::string& address) {
  Page page;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  // The comma operator stores the error text first and then returns the page.
  if (!curl) return page.error = "libcurl could not start", page;
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_TIMEOUT, kTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &page);
  // Trust what the library trusts.
  const std::string ca = build_settings::kTrustedCaPem;
  // CURL_BLOB_COPY has libcurl keep its own copy, so the blob need not outlive the call.
  curl_blob blob{const_cast<char*>(ca.data()), ca.size(), CURL_BLOB_COPY};
  // Without certificate text the option is left unset and libcurl keeps its default authorities.
  if (!ca.empty()) curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  // Covers transfer failures only. A 404 still counts as a completed transfer and reaches the
  // caller through the status.
  if (const CURLcode result = curl_easy_perform(h); result != CURLE_OK) {
    page.error = curl_easy_strerror(result);
    return page;
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &page.status);
  // The pointer belongs to the curl handle and dies with it, so the text is copied into the page
  // before the handle is cleaned up.
  char* redirect = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect) {
    page.redirect = redirect;
  }
  return page;
}

// Changes ASCII letters only and keeps the length, which lets positions found in the lowered copy
// be used on the original text.
std::string LowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Decodes in a single pass and never rescans its output, so "&amp;lt;" becomes "&lt;" and not "<".
// Entities outside the table stay as they are.
std::string UnescapeHtml(const std::string& text) {
  static const std::pair<const char*, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [entity, character] : kEntities) {
      if (text.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
        out += character;
        i += std::char_traits<char>::length(entity);
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

// The attributes of one tag ("<input type="hidden" name="a" value="b">").
std::map<std::string, std::string> Attributes(const std::string& tag) {
  std::map<std::string, std::string> attributes;
  // Starts at the first white space, which skips the tag name; a tag without any has no
  // attributes.
  std::size_t i = tag.find_first_of(" \t\r\n");
  while (i != std::string::npos && i < tag.size()) {
    i = tag.find_first_not_of(" \t\r\n/>", i);
    if (i == std::string::npos) break;
    const std::size_t nameEnd = tag.find_first_of(" \t\r\n=/>", i);
    std::string name = LowerCase(tag.substr(i, nameEnd - i));
    i = nameEnd;
    std::string value;
    if (i < tag.size() && tag[i] == '=') {
      ++i;
      if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
        // A quoted value runs to the same kind of quote, so it may hold spaces, '>' or the other
        // quote. If the closing quote is missing, the rest of the tag is the value.
        const std::size_t close = tag.find(tag[i], i + 1);
        value = tag.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
        i = close == std::string::npos ? tag.size() : close + 1;
      } else {
        const std::size_t end = tag.find_first_of(" \t\r\n>", i);
        value = tag.substr(i, end - i);
        i = end;
      }
    }
    // An attribute without "=", such as checked, is stored with an empty value, so callers test
    // for its presence and not its text.
    attributes[name] = UnescapeHtml(value);
  }
  return attributes;
}

// The tags named `name` in `html` from `from` to `to`, as their whole text.
std::vector<std::string> Tags(const std::string& html, const std::string& name, std::size_t from,
                              std::size_t to) {
  std::vector<std::string> tags;
  // Searching the lowered copy finds <INPUT as well, while the text returned comes from the
  // original, so values keep their case.
  const std::string lower = LowerCase(html);
  const std::string open = "<" + name;
  for (std::size_t at = lower.find(open, from); at != std::string::npos && at < to;
       at = lower.find(open, at + 1)) {
    const std::size_t end = html.find('>', at);
    if (end == std::string::npos) break;
    tags.push_back(html.substr(at, end - at + 1));
  }
  return tags;
}

// Works byte by byte, so each byte of a UTF-8 character is escaped on its own. The unsigned type
// keeps bytes above 127 from turning negative.
std::string FormEncode(const std::string& text) {
  std::string out;
  for (const unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      AppendPercentEscape(out, c);
    }
  }
  return out;
}

// `reference` (an action) seen from the page at `base`.
std::string Resolve(const std::string& base, const std::string& reference) {
  if (reference.find("://") != std::string::npos) return reference;
  const std::string withoutQuery = base.substr(0, base.find_first_of("?#"));
  if (reference.empty()) return withoutQuery;
  if (reference[0] == '/') {
    const std::size_t hostStart = withoutQuery.find("://");
    const std::size_t pathStart =
        hostStart == std::string::npos ? 0 : withoutQuery.find('/', hostStart + 3);
    return withoutQuery.substr(0, pathStart) + reference;
  }
  return withoutQuery.substr(0, withoutQuery.rfind('/') + 1) + reference;
}

// The address the page's first form leads to when it is submitted as it
// stands (a GET form); nullopt when the page has none.
std::optional<std::string> SubmitForm(const std::string& pageAddress, const std::string& html,
                                      const std::map<std::string, std::string>& fields) {
  const std::string lower = LowerCase(html);
  const std::size_t formAt = lower.find("<form");
  if (formAt == std::string::npos) return std::nullopt;
  const auto form = Attributes(html.substr(formAt, html.find('>', formAt) - formAt + 1));
  // A form that names no method is a GET form by default. Other methods carry their fields in the
  // body, which a single address can't express.
  if (form.contains("method") && LowerCase(form.at("method")) != "get") return std::nullopt;
  // With no closing tag this is npos, and Tags then searches to the end of the page.
  const std::size_t formEnd = lower.find("</form", formAt);
  std::string query;
  for (const auto& tag : Tags(html, "input", formAt, formEnd)) {
    const auto input = Attributes(tag);
    const std::string type = input.contains("type") ? LowerCase(input.at("type")) : "text";
    if (!input.contains("name") || input.at("name").empty()) continue;
    // As in a browser, unticked boxes and inputs without a name send nothing.
    if ((type == "checkbox" || type == "radio") && !input.contains("checked")) continue;
    if (type == "submit" || type == "button" || type == "reset" || type == "file") continue;
    const std::string& name = input.at("name");
    std::string value = input.contains("value") ? input.at("value") : "";
    // A given field replaces the value of an input the form already has; a name the form lacks is
    // not added.
    if (const auto given = fields.find(name); given != fields.end()) value = given->second;
    query += (query.empty() ? "" : "&") + FormEncode(name) + "=" + FormEncode(value);
  }
  const std::string action = Resolve(pageAddress, form.contains("action") ? form.at("action") : "");
  return action + "?" + query;
}

}  // namespace

BrowseResult CompletePages(HostSession& session, Output& output, const std::string& address,
                           const std::map<std::string, std::string>& fields) {
  BrowseResult result;
  result.address = address;
  for (int step = 0; step < kMaxSteps; ++step) {
    output.Progress("browser: " + result.address);
    // Asked before fetching, because a result address is meant for the host and need not lead to a
    // page.
    result.handOff = ClassifyAddress(session, result.address);
    if (result.handOff.kind != MSG_BROWSER_NONE) {
      result.reached = true;
      return result;
    }
    const Page page = Fetch(result.address);
    if (!page.error.empty()) {
      result.error = "cannot open " + result.address + ": " + page.error;
      return result;
    }
    // The new address goes back to the top of the loop and is classified before it is opened. A
    // 3xx answer without a target falls through to the status error below.
    if (page.status >= 300 && page.status < 400 && !page.redirect.empty()) {
      result.address = page.redirect;
      continue;
    }
    if (page.status != 200) {
      result.error = "the page " + result.address + " answered " + std::to_string(page.status);
      return result;
    }
    const auto next = SubmitForm(result.address, page.body, fields);
    if (!next) {
      result.error = "the page " + result.address + " has no form to submit";
      return result;
    }
    result.address = *next;
  }
  result.error = "no result after " + std::to_string(kMaxSteps) + " pages";
  return result;
}

}  // namespace orvu::tool
