// The accessor exports over any zero-terminated UTF-16 text and index.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_text.h"
#include "orvumember/netsdk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned index = data[0] % 8;
  NetWideString text = orvu::fuzz::WideFromBytes(data + 1, size - 1);
  NetWideString terminated = text.c_str();  // up to the first zero unit

  NetSDK_Free(NetSDK_GetParamsW(terminated.data(), index));
  NetSDK_Free(NetSDK_GetUp_ParamsW(terminated.data(), index));
  NetSDK_GetInt(terminated.data(), index);
  NetSDK_GetUp_Int(terminated.data(), index);
  NetSDK_Free(NetSDK_GetParams(&text, index));
  return 0;
}
