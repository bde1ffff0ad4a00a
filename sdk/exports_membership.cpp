// Membership record exports.
#include "codec/text_convert.h"
#include "orvumember/netsdk.h"
#include "sdk/export_boundary.h"
#include "sdk/manager_lease.h"
#include "workers/current_user.h"

// Sends the identifier it is given, not the current user identifier.
NETSDK_API void NetSDK_GetUserInfo(const NetChar* userId) {
  orvu::AtExportBoundary([&] {
    if (const orvu::ManagerLease manager; manager) {
      manager->Groups().userInfo.RequestRecord(orvu::AnsiFromExport(userId));
    }
  });
}

// Needs no manager: it only replaces the current user identifier.
NETSDK_API void NetSDK_SetUserID(const NetChar* userId) {
  orvu::AtExportBoundary([&] {
    orvu::SetCurrentUserId(orvu::AnsiFromExport(userId));
  });
}

NETSDK_API void NetSDK_GetOfficeUserInfo(const NetChar* userId) {
  orvu::AtExportBoundary([&] {
    if (const orvu::ManagerLease manager; manager) {
      manager->Groups().officeUserInfo.RequestRecord(orvu::AnsiFromExport(userId));
    }
  });
}
