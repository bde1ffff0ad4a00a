// Payment page address and the encrypted parameter export.
#include "orvumember/netsdk.h"

NETSDK_API void NetSDK_Pay(const NetChar*) {}
NETSDK_API void NetSDK_GetCrypto(NetChar* const output, const NetChar*) {
  if (output) output[0] = 0;
}
