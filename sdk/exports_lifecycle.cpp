// NetSDK_Init, NetSDK_CleanUp and the two empty exports.
#include "orvumember/netsdk.h"
#include "sdk/export_boundary.h"
#include "sdk/host_delivery.h"
#include "sdk/manager_lease.h"

NETSDK_API void NetSDK_Init(NetChar* title) {
  orvu::AtExportBoundary([&] {
    // The title first: the start-up's reward fetch may report before the
    // manager's creation has even returned.
    orvu::SetHostWindowTitle(title);
    orvu::CNet_Manager::CreateInstance();
  });
}

NETSDK_API void NetSDK_CleanUp() {
  orvu::AtExportBoundary([&] { orvu::CNet_Manager::DestroyInstance(); });
}

NETSDK_API void NetSDK_Bind_Mid() {}

NETSDK_API void NetSDK_GetBalance() {}
