/*
 * Converts text between UTF-16 and UTF-8 through GLib and splits delimited texts into fields.
 * AmpField and HandOffField let the library cut out one field and pass it through ToUtf8, so a
 * missing field and an unconvertible one both come back as nullopt. RecordFields and StrictNumber
 * work on byte strings without calling the library.
 */
#include "texts.h"

#include <glib.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace panel {
namespace {

// NetChar and gunichar2 are both 16-bit UTF-16 code units.
static_assert(sizeof(NetChar) == sizeof(gunichar2));

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};

// A text an accessor export returned; released with NetSDK_Free.
struct LibraryText {
  NetChar* text;
  ~LibraryText() { NetSDK_Free(text); }
};

}  // namespace

std::optional<std::string> ToUtf8(const NetChar* text) {
  if (text == nullptr) return std::string();
  std::unique_ptr<gchar, GFreeDeleter> utf8(
      g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(text), -1, nullptr, nullptr, nullptr));
  if (!utf8) return std::nullopt;
  return std::string(utf8.get());
}

NetWideString ToWide(const std::string& utf8) {
  glong length = 0;
  std::unique_ptr<gunichar2, GFreeDeleter> wide(
      g_utf8_to_utf16(utf8.c_str(), -1, nullptr, &length, nullptr));
  // Invalid UTF-8 gives an empty text, which a caller cannot tell from an empty input.
  if (!wide) return NetWideString();
  return NetWideString(reinterpret_cast<const NetChar*>(wide.get()), static_cast<size_t>(length));
}

std::optional<std::string> AmpField(const NetChar* text, unsigned index) {
  if (text == nullptr) return std::nullopt;
  // Owns the library's text until return, after ToUtf8 has made its own copy.
  LibraryText field{NetSDK_GetParamsW(const_cast<NetChar*>(text), index)};
  if (field.text == nullptr) return std::nullopt;
  return ToUtf8(field.text);
}

std::optional<std::string> HandOffField(const NetChar* text, unsigned index) {
  if (text == nullptr) return std::nullopt;
  LibraryText field{NetSDK_GetUp_ParamsW(const_cast<NetChar*>(text), index)};
  if (field.text == nullptr) return std::nullopt;
  return ToUtf8(field.text);
}

std::vector<std::string> RecordFields(const std::string& record) {
  static const std::string kSeparator = "<;>";
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t at; (at = record.find(kSeparator, start)) != std::string::npos;
       start = at + kSeparator.size()) {
    fields.push_back(record.substr(start, at - start));
  }
  // "a<;><;>b" gives "a", "" and "b". A record that ends in the separator leaves start at its
  // size, so no extra empty field is added.
  if (start < record.size()) fields.push_back(record.substr(start));
  return fields;
}

std::optional<long> StrictNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::size_t digits = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (digits == text.size()) return std::nullopt;
  for (std::size_t i = digits; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (errno == ERANGE) return std::nullopt;
  return value;
}

}  // namespace panel
