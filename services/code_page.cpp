/*
 * Converts text from a Windows code page to UTF-8 through iconv. AnsiToUtf8In handles the cases
 * that need no conversion, then gives the rest to a Converter that lives for that one call.
 */
#include "services/code_page.h"

#include <iconv.h>

#include <cerrno>

namespace orvu::services {
namespace {

// Two code pages go by their standard names; the rest get a prefix, so 936 becomes "CP936".
std::string IconvCharset(unsigned codePage) {
  if (codePage == 20127) return "ASCII";
  if (codePage == 28591) return "ISO-8859-1";
  return "CP" + std::to_string(codePage);
}

// Owns one iconv descriptor; copying is barred because two owners would close it twice.
class Converter {
 public:
  // iconv_open takes the target charset first, then the source.
  explicit Converter(unsigned codePage) : cd_(iconv_open("UTF-8", IconvCharset(codePage).c_str())) {}
  ~Converter() {
    if (Usable()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  std::string Run(const std::string& text) {
    std::string out;
    char buffer[1024];
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    while (inLeft > 0) {
      char* at = buffer;
      std::size_t room = sizeof buffer;
      // Advances `in` and `at` and lowers both counts, even when it stops early, so the output so
      // far is kept before the error is examined.
      const std::size_t result = iconv(cd_, &in, &inLeft, &at, &room);
      out.append(buffer, static_cast<std::size_t>(at - buffer));
      // E2BIG only means that the buffer is full; the next round continues with an empty one.
      if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
      // EILSEQ or a sequence cut short at the end: one replacement, one byte on.
      out += "\xEF\xBF\xBD";
      // Skipping a byte guarantees progress: in 936, "A" followed by a lone 0x81 gives "A" and one
      // U+FFFD.
      ++in;
      --inLeft;
      // Returns the descriptor to its initial state before the next byte is tried.
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::string AnsiToUtf8In(unsigned codePage, const std::string& text) {
  if (codePage == kUtf8CodePage || text.empty()) return text;
  Converter converter(codePage);
  return converter.Usable() ? converter.Run(text) : text;
}

}  // namespace orvu::services
