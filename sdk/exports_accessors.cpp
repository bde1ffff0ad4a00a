// Accessor exports that split the library's result texts.
#include "orvumember/netsdk.h"

NETSDK_API NetChar* NetSDK_GetParamsW(void*, unsigned int) { return nullptr; }
NETSDK_API NetChar* NetSDK_GetUp_ParamsW(void*, unsigned int) { return nullptr; }
NETSDK_API int NetSDK_GetInt(void*, unsigned int) { return -2; }
NETSDK_API int NetSDK_GetUp_Int(void*, unsigned int) { return -2; }
NETSDK_API char* NetSDK_GetParams(void*, unsigned int) { return nullptr; }
NETSDK_API void NetSDK_Free(void* text) { delete[] static_cast<char*>(text); }
