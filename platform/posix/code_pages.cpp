// Code-page conversion on Linux. UTF-8 is converted here directly, with
// the replacement behaviour of the Windows converters (U+FFFD for invalid
// input); other code pages go through the C library's iconv, where a
// character the code page lacks becomes "?" and an invalid byte U+FFFD.
#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/code_pages.h"
#include "platform/registry.h"
#include "platform/test_control.h"
#include "platform/posix/utf16le.h"

namespace orvu::platform {
namespace {

// Turns narrow text into UTF-16 and back. Both public converters return empty text for a zero
// length, resolve the ANSI placeholder to a concrete page, and then choose the UTF-8 routines or
// iconv. The iconv paths borrow a descriptor from a per-thread cache and fall back to the UTF-8
// routines when iconv cannot open the page, so a caller gets text rather than an error. The ANSI
// page comes from the registry once per process unless a test switch forces another.
constexpr char16_t kReplacement = 0xFFFD;

// --- UTF-8 ---------------------------------------------------------------------
WideText Utf8ToUtf16(const unsigned char* s, std::size_t n) {
  WideText out;
  // Enough for any input: sequences of one to three bytes give one unit, and four bytes give two.
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    std::size_t need;
    char32_t cp;
    char32_t min;
    // C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF, so these
    // bytes, like a stray continuation byte, each give one replacement. `min` is the smallest code
    // point that needs this length.
    if (b >= 0xC2 && b <= 0xDF) { need = 1; cp = b & 0x1F; min = 0x80; }
    else if (b >= 0xE0 && b <= 0xEF) { need = 2; cp = b & 0x0F; min = 0x800; }
    else if (b >= 0xF0 && b <= 0xF4) { need = 3; cp = b & 0x07; min = 0x10000; }
    else { out.push_back(kReplacement); ++i; continue; }
    std::size_t j = 1;
    for (; j <= need && i + j < n; ++j) {
      const unsigned char c = s[i + j];
      if ((c & 0xC0) != 0x80) break;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (j <= need) {  // truncated or interrupted sequence: one replacement
      out.push_back(kReplacement);
      // `j` counts the lead byte and the continuation bytes accepted, not the byte that
      // interrupted them: E2 82 41 gives U+FFFD and then "A".
      i += j;
      continue;
    }
    i += need + 1;
    // The whole sequence is already skipped here, so a well-formed but forbidden one gives a
    // single replacement: E0 80 80 is overlong (0 is below 0x800), and ED A0 80 is the surrogate
    // D800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(kReplacement);
    } else if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200, give
      // DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// Does not check `cp`: the caller must have replaced surrogates and kept it within U+10FFFF. For
// example, U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Utf16ToUtf8(const NetChar* s, std::size_t n) {
  std::string out;
  // One unit gives at most three bytes, and a surrogate pair gives four for its two units.
  out.reserve(n * 3);
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t u = static_cast<char16_t>(s[i]);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
      const char32_t low = static_cast<char16_t>(s[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // A surrogate gets here only without its partner, such as a high one at the end of the text.
    // The unit after it is not skipped but converted on its own.
    AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? char32_t{kReplacement} : u);
  }
  return out;
}

// --- iconv ---------------------------------------------------------------------
std::string IconvName(unsigned codePage) {
  switch (codePage) {
    case 936: return "CP936";
    case 1252: return "CP1252";
    case 20127: return "ASCII";
    case 28591: return "ISO-8859-1";
    default: return "CP" + std::to_string(codePage);
  }
}

// Owns one iconv descriptor. A failed open does not throw, so valid() must be asked before `cd` is
// used. Copying is barred because two owners would close the same descriptor.
struct IconvHandle {
  explicit IconvHandle(const std::string& to, const std::string& from)
      : cd(iconv_open(to.c_str(), from.c_str())) {}
  ~IconvHandle() {
    if (valid()) iconv_close(cd);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  bool valid() const { return cd != reinterpret_cast<iconv_t>(-1); }
  iconv_t cd;
};

// The descriptors this thread has opened, one per code page and direction,
// kept for the thread's lifetime: opening one costs more than converting a
// request's text. Each use starts from the initial shift state.
class ThreadDescriptors {
 public:
  // The descriptor between the code page and UTF-16 (to UTF-16 when
  // `toWide`); null when iconv does not know the code page.
  IconvHandle* Get(unsigned codePage, bool toWide) {
    for (Entry& entry : entries_) {
      if (entry.codePage == codePage && entry.toWide == toWide) return Reset(*entry.handle);
    }
    const std::string name = IconvName(codePage);
    // The byte order is named so that the bytes match the little-endian packing and unpacking
    // around iconv, with no byte-order mark.
    auto handle = toWide ? std::make_unique<IconvHandle>("UTF-16LE", name)
                         : std::make_unique<IconvHandle>(name, "UTF-16LE");
    // A failed open is kept too, so an unknown page is not tried again on this thread. The handle
    // lives on the heap, so a pointer handed out earlier survives growth of the vector.
    entries_.push_back({codePage, toWide, std::move(handle)});
    return Reset(*entries_.back().handle);
  }

 private:
  struct Entry {
    unsigned codePage;
    bool toWide;
    std::unique_ptr<IconvHandle> handle;
  };
  static IconvHandle* Reset(IconvHandle& handle) {
    if (!handle.valid()) return nullptr;
    iconv(handle.cd, nullptr, nullptr, nullptr, nullptr);
    return &handle;
  }
  std::vector<Entry> entries_;
};

IconvHandle* ThreadDescriptor(unsigned codePage, bool toWide) {
  // Conversion state belongs to the descriptor, so two threads must not share one; a cache per
  // thread needs no lock.
  thread_local ThreadDescriptors descriptors;
  return descriptors.Get(codePage, toWide);
}

// Converts one step; on an input iconv cannot take, calls `replace` with
// the remaining input and how much of it to skip.
template <typename OnFailure>
void RunIconv(iconv_t cd, const char* in, std::size_t inLeft, std::string& out, OnFailure onFailure) {
  char buffer[4096];
  while (inLeft > 0) {
    char* inPtr = const_cast<char*>(in);
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    in = inPtr;
    if (result != static_cast<std::size_t>(-1)) continue;
    // The buffer was full: its content is already appended, and the next round goes on with the
    // remaining input.
    if (errno == E2BIG) continue;
    // Reached for an invalid sequence and for one cut off by the end of the input. The returned
    // skip must be at least 1, or the loop would not advance, and at most `inLeft`, or the
    // subtraction would wrap.
    const std::size_t skip = onFailure(in, inLeft, out);
    in += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
  }
}

WideText NarrowToWideIconv(unsigned codePage, const char* data, std::size_t length) {
  IconvHandle* handle = ThreadDescriptor(codePage, true);
  if (handle == nullptr) return Utf8ToUtf16(reinterpret_cast<const unsigned char*>(data), length);
  std::string bytes;
  RunIconv(handle->cd, data, length, bytes, [](const char*, std::size_t, std::string& out) {
    // U+FFFD with its low byte first, as the output is UTF-16LE. Only one byte is skipped, so
    // decoding tries again at the very next one.
    out.push_back(static_cast<char>(0xFD));
    out.push_back(static_cast<char>(0xFF));
    return std::size_t{1};
  });
  return posix::FromUtf16LeBytes(bytes);
}

std::string WideToNarrowIconv(unsigned codePage, const NetChar* data, std::size_t length) {
  IconvHandle* handle = ThreadDescriptor(codePage, false);
  if (handle == nullptr) return Utf16ToUtf8(data, length);
  std::string input;
  input.reserve(length * 2);
  for (std::size_t i = 0; i < length; ++i) {
    const auto unit = static_cast<char16_t>(data[i]);
    // Low byte first whatever the host's own order, as the descriptor reads UTF-16LE.
    input.push_back(static_cast<char>(unit & 0xFF));
    input.push_back(static_cast<char>(unit >> 8));
  }
  std::string out;
  RunIconv(handle->cd, input.data(), input.size(), out,
           [](const char* rest, std::size_t left, std::string& result) {
             result.push_back('?');
             // Skip a whole surrogate pair, so that one character gives one "?".
             if (left >= 4) {
               // Rebuilds the next two units from their bytes. Skipping only the first half of a
               // pair would leave the low surrogate to fail by itself and add a second "?".
               const unsigned high = static_cast<unsigned char>(rest[0]) |
                                     (static_cast<unsigned char>(rest[1]) << 8);
               const unsigned low = static_cast<unsigned char>(rest[2]) |
                                    (static_cast<unsigned char>(rest[3]) << 8);
               if (high >= 0xD800 && high <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
                 return std::size_t{4};
               }
             }
             return std::min<std::size_t>(2, left);
           });
  return out;
}

unsigned ReadAnsiCodePage() {
  const auto value = ReadRegistryString(RegistryRoot::LocalMachine,
                                        "SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", "ACP");
  if (!value || value->empty()) return kCodePageUtf8;
  char* end = nullptr;
  const unsigned long number = std::strtoul(value->c_str(), &end, 10);
  // Refuses text without digits, trailing characters ("1252x") and numbers out of range; "-1"
  // wraps to a huge value and fails the upper limit.
  if (end == value->c_str() || *end != 0 || number == 0 || number > 65535) return kCodePageUtf8;
  // A code page that iconv does not know is treated as UTF-8.
  if (number != kCodePageUtf8 && !IconvHandle("UTF-16LE", IconvName(number)).valid()) {
    return kCodePageUtf8;
  }
  return static_cast<unsigned>(number);
}

}  // namespace

// The switch is read on each call, and zero counts as not set. The registry value is read on the
// first call that needs it, so a later change goes unseen until the process restarts.
unsigned AnsiCodePage() {
  if (const unsigned forced = TestSwitchValue(TestSwitch::AnsiCodePage)) return forced;
  static const unsigned codePage = ReadAnsiCodePage();
  return codePage;
}

namespace {
// Must run before the comparison with UTF-8, because the ANSI page may itself turn out to be
// UTF-8.
unsigned Resolve(unsigned codePage) {
  return codePage == kCodePageAnsi ? AnsiCodePage() : codePage;
}
}  // namespace

// `length` is in bytes and no terminator is looked for, so an embedded zero is converted like any
// other character.
WideText MultiByteToWide(unsigned codePage, const char* data, std::size_t length) {
  if (length == 0) return {};
  codePage = Resolve(codePage);
  if (codePage == kCodePageUtf8) {
    return Utf8ToUtf16(reinterpret_cast<const unsigned char*>(data), length);
  }
  return NarrowToWideIconv(codePage, data, length);
}

std::string WideToMultiByte(unsigned codePage, const NetChar* data, std::size_t length) {
  if (length == 0) return {};
  codePage = Resolve(codePage);
  if (codePage == kCodePageUtf8) return Utf16ToUtf8(data, length);
  return WideToNarrowIconv(codePage, data, length);
}

}  // namespace orvu::platform
