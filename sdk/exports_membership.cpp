// Membership record exports.
#include "orvumember/netsdk.h"

NETSDK_API void NetSDK_GetUserInfo(const NetChar*) {}
NETSDK_API void NetSDK_SetUserID(const NetChar*) {}
NETSDK_API void NetSDK_GetOfficeUserInfo(const NetChar*) {}
