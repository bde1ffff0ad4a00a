// Accessor exports that split the library's result texts. Every returned
// text is a new array the host gives back with NetSDK_Free.
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include "codec/text_convert.h"
#include "data/split.h"
#include "orvumember/netsdk.h"
#include "platform/host_strings.h"
#include "sdk/export_boundary.h"

namespace {

using orvu::WideString;

// Raw array storage, so that NetSDK_Free releases every accessor's result
// the same way whatever its character type.
template <typename Char>
Char* NewExportText(const std::basic_string<Char>& text) {
  const std::size_t bytes = (text.size() + 1) * sizeof(Char);
  auto* storage = static_cast<Char*>(::operator new[](bytes));
  std::memcpy(storage, text.c_str(), bytes);
  return storage;
}

// The field at `index` of the text split on `separator`, with one separator
// appended so that the last field is a piece too; nullopt when there is no
// such field.
template <typename Char>
std::optional<std::basic_string<Char>> Field(std::basic_string<Char> text,
                                             const std::basic_string<Char>& separator,
                                             unsigned int index) {
  text += separator;
  auto pieces = orvu::Split(text, separator);
  if (index >= pieces.size()) return std::nullopt;
  return std::move(pieces[index]);
}

std::optional<WideString> WideField(void* text, const NetChar* separator, unsigned int index) {
  if (!text) return std::nullopt;
  return Field(orvu::WideFromExport(static_cast<const NetChar*>(text)), WideString(separator), index);
}

NetChar* WideFieldText(void* text, const NetChar* separator, unsigned int index) {
  const auto field = WideField(text, separator, index);
  return field ? NewExportText(*field) : nullptr;
}

bool IsSpace(NetChar c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Base 10: leading white space, an optional sign, the digits up to the first
// other character; no digits give 0, and the result saturates at the
// limits of a 32-bit integer.
int ParseInt(const WideString& text) {
  std::size_t pos = 0;
  while (pos < text.size() && IsSpace(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  constexpr long long kMax = std::numeric_limits<int>::max();
  constexpr long long kMin = std::numeric_limits<int>::min();
  long long value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    value = value * 10 + (text[pos] - '0');
    if (value > kMax + 1) break;  // saturated either way
  }
  if (negative) return static_cast<int>(-value < kMin ? kMin : -value);
  return static_cast<int>(value > kMax ? kMax : value);
}

int WideFieldInt(void* text, const NetChar* separator, unsigned int index) {
  const auto field = WideField(text, separator, index);
  return field ? ParseInt(*field) : -2;
}

}  // namespace

NETSDK_API NetChar* NetSDK_GetParamsW(void* text, unsigned int index) {
  return orvu::AtExportBoundary(static_cast<NetChar*>(nullptr), [&] {
    return WideFieldText(text, NETSDK_TEXT("&"), index);
  });
}

NETSDK_API NetChar* NetSDK_GetUp_ParamsW(void* text, unsigned int index) {
  return orvu::AtExportBoundary(static_cast<NetChar*>(nullptr), [&] {
    return WideFieldText(text, NETSDK_TEXT("<?>"), index);
  });
}

NETSDK_API int NetSDK_GetInt(void* text, unsigned int index) {
  return orvu::AtExportBoundary(-2, [&] {
    return WideFieldInt(text, NETSDK_TEXT("&"), index);
  });
}

NETSDK_API int NetSDK_GetUp_Int(void* text, unsigned int index) {
  return orvu::AtExportBoundary(-2, [&] {
    return WideFieldInt(text, NETSDK_TEXT("<?>"), index);
  });
}

NETSDK_API char* NetSDK_GetParams(void* wideString, unsigned int index) {
  return orvu::AtExportBoundary(static_cast<char*>(nullptr), [&]() -> char* {
    if (!wideString) return nullptr;
    const auto object = orvu::platform::HostWideStringText(wideString);
    if (!object) return nullptr;
    // The whole object's text with "&" appended, converted, then split.
    const std::string narrow = orvu::WideToAnsi(*object + NETSDK_TEXT("&"));
    auto pieces = orvu::Split(narrow, std::string("&"));
    return index < pieces.size() ? NewExportText(pieces[index]) : nullptr;
  });
}

NETSDK_API void NetSDK_Free(void* text) {
  if (text) ::operator delete[](text);
}
