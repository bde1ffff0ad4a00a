// A std::wstring object laid out by hand as Microsoft's standard library
// lays it out in 32-bit release builds: what the suite's executables pass
// to NetSDK_GetParams. 16 bytes hold the text inline while the capacity is
// below 8, else the address of the text on the heap; the length and the
// capacity follow, 4 bytes each.
#ifndef ORVU_TESTS_WIN32_HOST_STRING_OBJECT_H
#define ORVU_TESTS_WIN32_HOST_STRING_OBJECT_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace orvu::win32test {

class HostStringObject {
 public:
  // The capacity that library gives `text`: 7 inline, else the length
  // rounded up to 8n - 1.
  explicit HostStringObject(const std::wstring& text)
      : HostStringObject(text, static_cast<std::uint32_t>(text.size()),
                         text.size() < 8 ? 7 : static_cast<std::uint32_t>(text.size()) | 7) {}

  // Any length and capacity, also ones that no string object has.
  HostStringObject(const std::wstring& text, std::uint32_t size, std::uint32_t capacity) {
    std::memset(bytes_, 0xA5, sizeof bytes_);  // what a real object leaves unused is not zero
    if (capacity < 8) {
      const std::size_t units = std::min<std::size_t>(text.size(), 7) + 1;  // with the zero
      std::memcpy(bytes_, text.c_str(), units * sizeof(wchar_t));
    } else {
      heap_ = text;
      heap_.reserve(capacity);
      const wchar_t* address = heap_.c_str();
      std::memcpy(bytes_, &address, sizeof address);
    }
    std::memcpy(bytes_ + 16, &size, 4);
    std::memcpy(bytes_ + 20, &capacity, 4);
  }
  HostStringObject(const HostStringObject&) = delete;
  HostStringObject& operator=(const HostStringObject&) = delete;

  void* Address() { return bytes_; }

 private:
  static_assert(sizeof(wchar_t) == 2 && sizeof(void*) == 4, "a 32-bit Windows object");
  alignas(4) unsigned char bytes_[24];
  std::wstring heap_;  // the heap text, when the object has one
};

}  // namespace orvu::win32test

#endif  // ORVU_TESTS_WIN32_HOST_STRING_OBJECT_H
