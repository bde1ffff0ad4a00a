// The reader of the services' decimal codes over any answer (the login
// answer's code, the login status and the short membership answers). It
// must agree with the reading written out here: white space, an optional sign, digits up to the first
// other byte (the first zero byte ends the text), clamped to 32 bits.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "data/decimal_answer.h"

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::int32_t ExpectedCode(const std::string& answer) {
  constexpr long long kMax = std::numeric_limits<std::int32_t>::max();
  constexpr long long kMin = std::numeric_limits<std::int32_t>::min();
  const char* at = answer.c_str();
  while (IsSpace(*at)) ++at;
  const bool negative = *at == '-';
  if (*at == '-' || *at == '+') ++at;
  long long magnitude = 0;
  for (; *at >= '0' && *at <= '9'; ++at) {
    if (magnitude <= kMax + 1) magnitude = magnitude * 10 + (*at - '0');
  }
  const long long value = negative ? -magnitude : magnitude;
  return static_cast<std::int32_t>(value > kMax ? kMax : value < kMin ? kMin : value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string answer(reinterpret_cast<const char*>(data), size);
  answer.shrink_to_fit();
  const std::int32_t expected = ExpectedCode(answer);
  if (orvu::ReadDecimalAnswer(answer) != expected) std::abort();
  return 0;
}
