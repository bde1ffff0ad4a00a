// UTF-16LE bytes (iconv's output, the registry editor's files) as a wide text.
#ifndef ORVU_PLATFORM_POSIX_UTF16LE_H
#define ORVU_PLATFORM_POSIX_UTF16LE_H

#include <string_view>

#include "platform/wide_text.h"


namespace orvu::platform::posix {

// Two bytes a unit, low byte first; an odd last byte is left out.
inline WideText FromUtf16LeBytes(std::string_view bytes) {
  WideText out(bytes.size() / 2, 0);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<NetChar>(static_cast<unsigned char>(bytes[2 * i]) |
                                  (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return out;
}

}  // namespace orvu::platform::posix

#endif
