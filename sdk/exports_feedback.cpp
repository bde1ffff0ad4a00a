// Feedback and reward exports.
#include "orvumember/netsdk.h"

NETSDK_API void NetSDK_FB_AddAccessory(const NetChar*, bool, unsigned int) {}
NETSDK_API void NetSDK_FB_Submit(const NetChar*, const NetChar*) {}
NETSDK_API int NetSDK_FB_AwardSize(int& count) {
  count = 0;
  return 0;
}
NETSDK_API void NetSDK_FB_GetAwardItem(unsigned int, NetChar* const, NetChar* const) {}
