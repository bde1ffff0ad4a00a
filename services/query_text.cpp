/*
 * Decodes, encodes and splits "&"-joined parameter texts. Both public decoders share one scan and
 * differ only in which bytes they accept; either can be passed to the splitter. The signature
 * search decodes nothing, so the covered text keeps the bytes it was given.
 */
#include "services/query_text.h"

namespace orvu::services {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool EscapedByTransport(unsigned char byte) { return byte <= 0x20 || byte == 0x7F || byte == '#'; }

// Replaces every "%" and two hexadecimal digits whose byte `wanted`
// accepts; everything else stays as it is.
template <typename Wanted>
std::string DecodeEscapes(const std::string& text, Wanted wanted) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The length test comes first, so a "%" with fewer than two characters after it is copied and
    // nothing is read past the end.
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      const auto byte = static_cast<unsigned char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      // "%2B" gives 2 * 16 + 11 = 43, a "+". The transport decoder refuses that byte, so all three
      // characters stay. A decoded byte is not scanned again: "%2541" becomes "%41".
      if (wanted(byte)) {
        out.push_back(static_cast<char>(byte));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace

std::string UndoTransportEscapes(const std::string& text) {
  return DecodeEscapes(text, EscapedByTransport);
}

std::string PercentDecodeAll(const std::string& text) {
  return DecodeEscapes(text, [](unsigned char) { return true; });
}

std::string PercentEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Unsigned, so bytes from 0x80 up give table positions 0 to 15 rather than negative ones.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

std::vector<Field> SplitFields(const std::string& text, Decoder decode) {
  std::vector<Field> fields;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(start, end - start);
    if (!piece.empty()) {
      const auto equals = piece.find('=');
      if (equals == std::string::npos) {
        fields.push_back({decode(piece), {}});
      } else {
        // Only the first "=" divides, so "a=b=c" has the value "b=c". Decoding after the split
        // keeps an escaped "&" or "=" inside its field.
        fields.push_back({decode(piece.substr(0, equals)), decode(piece.substr(equals + 1))});
      }
    }
    start = end + 1;
  }
  return fields;
}

SignaturePair FindSignaturePair(const std::string& text) {
  SignaturePair pair;
  std::size_t at = text.rfind("flag=");
  // Skips matches inside a longer name, such as "myflag="; a match at 0 is a field of its own.
  while (at != std::string::npos && at != 0 && text[at - 1] != '&') {
    at = text.rfind("flag=", at - 1);
  }
  if (at == std::string::npos) return pair;
  pair.present = true;
  // For "a=1&flag=XY", `at` is 4: the covered text is "a=1&" and the digest "XY".
  pair.covered = text.substr(0, at);
  pair.digest = text.substr(at + 5);
  return pair;
}

}  // namespace orvu::services
