// Account exports: registration, login, logout, password recovery, the
// e-mail check and the login watch.
#include "orvumember/netsdk.h"

NETSDK_API void NetSDK_Register(const NetChar*, const NetChar*, const NetChar*) {}
NETSDK_API void NetSDK_Login(const NetChar*, const NetChar*) {}
NETSDK_API void NetSDK_Signout(const NetChar*) {}
NETSDK_API void NetSDK_GetAuth(const NetChar*) {}
NETSDK_API void NetSDK_Verfity(const NetChar*, const NetChar*) {}
NETSDK_API void NetSDK_ResetPWD(const NetChar*, const NetChar*) {}
NETSDK_API void NetSDK_CheckEmail(const NetChar*) {}
NETSDK_API void NetSDK_LoginPoll(const NetChar*) {}
