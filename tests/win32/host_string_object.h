// A std::wstring object laid out by hand as Microsoft's standard library
// lays it out in release builds for the host's CPU: what the suite's
// executables pass to NetSDK_GetParams. 16 bytes hold the text inline
// while the capacity is below 8, else the address of the text on the heap;
// the length and the capacity follow as size_t (4 bytes each on x86, 8 on
// x64).
#ifndef ORVU_TESTS_WIN32_HOST_STRING_OBJECT_H
#define ORVU_TESTS_WIN32_HOST_STRING_OBJECT_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace orvu::win32test {

class HostStringObject {
 public:
  // The capacity that library gives `text`: 7 inline, else the length
  // rounded up to 8n - 1.
  explicit HostStringObject(const std::wstring& text)
      : HostStringObject(text, text.size(), text.size() < 8 ? 7 : text.size() | 7) {}

  // Any length and capacity, also ones that no string object has.
  HostStringObject(const std::wstring& text, std::size_t size, std::size_t capacity) {
    std::memset(bytes_, 0xA5, sizeof bytes_);  // what a real object leaves unused is not zero
    if (capacity < 8) {
      const std::size_t units = std::min<std::size_t>(text.size(), 7) + 1;  // with the zero
      std::memcpy(bytes_, text.c_str(), units * sizeof(wchar_t));
    } else {
      heap_ = text;
      heap_.reserve(std::min(capacity, text.size() | 7));  // the library reads `size` units
      const wchar_t* address = heap_.c_str();
      std::memcpy(bytes_, &address, sizeof address);
    }
    std::memcpy(bytes_ + 16, &size, sizeof size);
    std::memcpy(bytes_ + 16 + sizeof size, &capacity, sizeof capacity);
  }
  HostStringObject(const HostStringObject&) = delete;
  HostStringObject& operator=(const HostStringObject&) = delete;

  void* Address() { return bytes_; }

 private:
  static_assert(sizeof(wchar_t) == 2 && sizeof(std::size_t) == sizeof(void*), "a Windows object");
  alignas(void*) unsigned char bytes_[16 + 2 * sizeof(std::size_t)];
  std::wstring heap_;  // the heap text, when the object has one
};

}  // namespace orvu::win32test

#endif  // ORVU_TESTS_WIN32_HOST_STRING_OBJECT_H
