// NetSDK_Init, NetSDK_CleanUp and the two empty exports.
#include "diag/log_line.h"
#include "orvumember/netsdk.h"
#include "sdk/export_boundary.h"
#include "sdk/manager.h"
#include "sdk/host_delivery.h"
#include "workers/request_fields.h"

NETSDK_API void NetSDK_Init(NetChar* title) {
  orvu::AtExportBoundary([&] {
    // The log's settings are read once per start-up, before anything logs.
    if (orvu::ManagerPointer() == nullptr) {
      orvu::diag::ConfigureLogFromEnvironment(orvu::RequestFieldNames());
    }
    // The title first: the start-up's reward fetch may report before the
    // manager's creation has even returned.
    orvu::SetHostWindowTitle(title);
    orvu::CNet_Manager::CreateInstance();
  });
}

NETSDK_API void NetSDK_CleanUp() {
  orvu::AtExportBoundary([&] {
    if (orvu::ManagerPointer() != nullptr) orvu::diag::LogLine(orvu::diag::Level::Info, "clean-up");
    orvu::CNet_Manager::DestroyInstance();
    orvu::diag::CloseLog();  // every thread of the library has ended
  });
}

NETSDK_API void NetSDK_Bind_Mid() {}

NETSDK_API void NetSDK_GetBalance() {}
