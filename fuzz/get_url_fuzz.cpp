// NetSDK_GetUrl over any address (the seeds lie on the development
// settings' trusted origins), without a manager (nothing is downloaded),
// into a buffer of exactly the documented capacity: the payload never runs
// past it and the classification is one of the documented values.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz/fuzz_text.h"
#include "orvumember/netsdk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  NetWideString address = orvu::fuzz::WideFromBytes(data, size);
  NetWideString terminated = address.c_str();
  auto buffer = std::make_unique<NetChar[]>(NETSDK_GETURL_BUFFER_CAPACITY);
  buffer[0] = 0;
  const _MSG_BROWSER kind = NetSDK_GetUrl(terminated.data(), buffer.get());
  switch (kind) {
    case MSG_BROWSER_NONE:
    case MSG_BROWSER_QQ_LOGIN:
    case MSG_BROWSER_WEIXIN_LOGIN:
    case MSG_BROWSER_PAY_SUCCESS:
    case MSG_BROWSER_CLOSE:
      break;
    default:
      std::abort();
  }
  bool terminatedInside = false;
  for (std::size_t i = 0; i < NETSDK_GETURL_BUFFER_CAPACITY; ++i) {
    if (buffer[i] == 0) {
      terminatedInside = true;
      break;
    }
  }
  if (!terminatedInside) std::abort();
  return 0;
}
