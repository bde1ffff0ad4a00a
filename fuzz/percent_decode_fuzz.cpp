// PercentDecode over any bytes: never reads past its input, and the output
// is never longer than the input.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "codec/text_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size heap copy, so that a read one past the end is caught.
  std::string input(reinterpret_cast<const char*>(data), size);
  input.shrink_to_fit();
  const std::string output = orvu::PercentDecode(input);
  if (output.size() > input.size()) std::abort();
  return 0;
}
