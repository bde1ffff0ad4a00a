// QQ and WeChat login and the browser hand-off.
#include "orvumember/netsdk.h"

NETSDK_API void NetSDK_Third_Login(THIRD_LOGIN_WAY) {}
NETSDK_API _MSG_BROWSER NetSDK_GetUrl(NetChar*, NetChar* const buffer) {
  if (buffer) buffer[0] = 0;
  return MSG_BROWSER_NONE;
}
