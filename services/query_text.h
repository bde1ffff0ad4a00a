// Reading parameter texts: fields joined by "&", each name "=" value, the
// signature pair "flag=" last. The library sends values unescaped, except
// that its transport percent-escapes a space, control bytes and "#"; other
// clients (browsers, curl) percent-encode as usual.
#ifndef ORVU_SERVICES_QUERY_TEXT_H
#define ORVU_SERVICES_QUERY_TEXT_H

#include <string>
#include <vector>

#include "services/exchange.h"

namespace orvu::services {

// Decodes only the escapes the library's transport writes (bytes up to
// 0x20, 0x7F and "#"): gives back exactly the bytes the library signed.
std::string UndoTransportEscapes(const std::string& text);
// Decodes every "%" and two hexadecimal digits; "+" and any other "%" stay.
std::string PercentDecodeAll(const std::string& text);
// Escapes everything but letters, digits and "-._~", for addresses the
// services build themselves.
std::string PercentEncode(const std::string& text);

using Decoder = std::string (*)(const std::string&);

// Splits at every "&" first, then decodes each name and value; empty pieces
// are skipped, a piece without "=" is a name with an empty value.
std::vector<Field> SplitFields(const std::string& text, Decoder decode);

// The signature pair of a parameter text: the last field that starts with
// "flag=". `covered` is the text before it (its final "&" included).
struct SignaturePair {
  bool present = false;
  std::string covered;
  std::string digest;
};
SignaturePair FindSignaturePair(const std::string& text);

}  // namespace orvu::services

#endif
