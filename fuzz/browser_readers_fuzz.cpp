// The two readers behind NetSDK_GetUrl over any address, without a manager
// (nothing is downloaded): a login payload is "user_error" or fits the
// capacity it was given with its terminating zero, and every other payload
// is made of whole fields, each closed by "<?>".
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_text.h"
#include "orvumember/netsdk.h"
#include "sdk/browser_handoff.h"

using orvu::fuzz::EndsWith;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The documented capacity, or a smaller one that long addresses outgrow.
  const std::size_t capacity =
      data[0] % 2 ? NETSDK_GETURL_BUFFER_CAPACITY : std::size_t{data[1]} + 1;
  const orvu::WideString address = orvu::fuzz::WideFromBytes(data + 2, size - 2);

  const orvu::WideString login = orvu::TakeOverLoginResult(address, capacity, nullptr);
  if (login != u"user_error" && (login.size() >= capacity || !EndsWith(login, u"<?>"))) {
    std::abort();
  }
  const orvu::WideString pay = orvu::ReadPayPageAddress(address);
  if (!pay.empty() && !EndsWith(pay, u"<?>")) std::abort();
  return 0;
}
