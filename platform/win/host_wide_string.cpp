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
// out: 16 bytes that hold the text inline while the capacity is below 8,
// else its address, then the length and the capacity as size_t (4 bytes
// each on x86, 8 on x64). Builds with iterator debugging (debug builds) put
// a proxy pointer in front of it and cannot be read this way.
struct MsvcWideString {
  static constexpr std::size_t kInlineUnits = 8;

  union {
    wchar_t inlineText[kInlineUnits];  // while the capacity is below 8
    const wchar_t* heapText;           // from a capacity of 8 on
  } text;
  std::size_t size;      // units, without the terminating zero
  std::size_t capacity;  // units it holds without reallocating, terminator not counted

  const wchar_t* Units() const { return capacity < kInlineUnits ? text.inlineText : text.heapText; }
};
static_assert(sizeof(wchar_t) == 2 && offsetof(MsvcWideString, size) == 16 &&
                  offsetof(MsvcWideString, capacity) == 16 + sizeof(void*) &&
                  sizeof(MsvcWideString) == 16 + 2 * sizeof(void*),
              "the layout of a release build: 24 bytes on x86, 32 on x64");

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
