// NetSDK_GetCrypto for any current user and package identifier, into a
// buffer of exactly NETSDK_GETCRYPTO_BUFFER_CAPACITY units for their UTF-8
// lengths: the text ends inside it, nothing past it is written, and the
// text holds only Base64 characters with every "+" written as "%2B".
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec/text_convert.h"
#include "fuzz/fuzz_text.h"
#include "orvumember/netsdk.h"

namespace {

constexpr std::size_t kMaxUnits = 4096;  // keeps one run to a few hundred RSA blocks
constexpr NetChar kGuard = 0x5A5A;

// The UTF-8 length of an export argument as the library keeps it (its
// ANSI form up to the first zero), read back as UTF-8 for encryption.
std::size_t Utf8Bytes(const NetWideString& text) {
  return orvu::WideToUtf8(orvu::AnsiToWide(orvu::AnsiFromExport(text.c_str()))).size();
}

bool IsBase64Text(const NetChar* text) {
  for (; *text; ++text) {
    const NetChar c = *text;
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       (c >= '0' && c <= '9') || c == '/' || c == '=';
    if (c == '%') {
      if (text[1] != '2' || text[2] != 'B') return false;
      text += 2;
    } else if (!plain) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte splits the rest between the user and the package.
  const std::size_t split = std::min<std::size_t>(data[0] * 16u, size - 1);
  NetWideString user = orvu::fuzz::WideFromBytes(data + 1, split).substr(0, kMaxUnits);
  NetWideString package =
      orvu::fuzz::WideFromBytes(data + 1 + split, size - 1 - split).substr(0, kMaxUnits);
  user = user.c_str();  // as the export reads them: up to the first zero
  package = package.c_str();

  NetSDK_SetUserID(user.c_str());
  const std::size_t capacity = NETSDK_GETCRYPTO_BUFFER_CAPACITY(Utf8Bytes(user), Utf8Bytes(package));
  std::vector<NetChar> buffer(capacity + 16, kGuard);
  NetSDK_GetCrypto(buffer.data(), package.c_str());
  const auto end = std::find(buffer.begin(), buffer.begin() + capacity, NetChar{0});
  if (end == buffer.begin() + capacity) std::abort();  // no terminator inside
  if (!std::all_of(buffer.begin() + capacity, buffer.end(), [](NetChar c) { return c == kGuard; })) {
    std::abort();
  }
  if (!IsBase64Text(buffer.data())) std::abort();
  return 0;
}
