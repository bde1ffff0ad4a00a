// The wide-string object that a host hands NetSDK_GetParams. The suite's
// executables are built with Microsoft's compiler, so the object is laid
// out by Microsoft's standard library, not by the libstdc++ linked into
// this DLL.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/host_strings.h"

namespace orvu::platform {
namespace {

// std::wstring of Microsoft's standard library as its release builds lay it
// out on 32-bit Windows. Builds with iterator debugging (debug builds) put
// a proxy pointer in front of it and cannot be read this way.
struct MsvcWideString {
  static constexpr std::uint32_t kInlineUnits = 8;

  union {
    wchar_t inlineText[kInlineUnits];  // while the capacity is below 8
    const wchar_t* heapText;           // from a capacity of 8 on
  } text;
  std::uint32_t size;      // units, without the terminating zero
  std::uint32_t capacity;  // units it holds without reallocating, terminator not counted

  const wchar_t* Units() const { return capacity < kInlineUnits ? text.inlineText : text.heapText; }
};
static_assert(sizeof(MsvcWideString) == 24 && offsetof(MsvcWideString, size) == 16 &&
                  offsetof(MsvcWideString, capacity) == 20,
              "the layout of a 32-bit release build");

}  // namespace

std::optional<WideText> HostWideStringText(const void* object) {
  MsvcWideString host;
  std::memcpy(&host, object, sizeof host);
  // No string object holds more than its capacity; reading such a size
  // would run past the inline units.
  if (host.size > host.capacity) return std::nullopt;
  return WideText(host.Units(), host.size);
}

}  // namespace orvu::platform
