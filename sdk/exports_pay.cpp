// Payment page address and the encrypted parameter export.
#include <algorithm>

#include "codec/crypto.h"
#include "sdk/export_boundary.h"
#include "workers/request_query.h"
#include "codec/text_convert.h"
#include "orvumember/netsdk.h"
#include "sdk/manager_lease.h"
#include "workers/current_user.h"

namespace {

// userid, ver, ch, mealid, flag; then the encrypted form. A form that is
// not whole is handed over as it is: the host's page sends it on, and the
// service turns it away.
orvu::WideString BuildCryptoText(const std::string& packageId) {
  const orvu::EncryptedForm form = orvu::RequestQuery()
                                       .Field("userid", orvu::CurrentUserId())
                                       .Field("ver", orvu::kClientVersion)
                                       .Field("ch", orvu::kClientChannel)
                                       .Field("mealid", packageId)
                                       .Encrypted(orvu::SigningKey::Request, orvu::GetModulusText());
  return orvu::AnsiToWide(form.text);
}

}  // namespace

// The payment page address does not carry the package.
NETSDK_API void NetSDK_Pay(const NetChar* /*packageId*/) {
  orvu::AtExportBoundary([&] {
    if (const orvu::ManagerLease manager; manager) manager->Groups().pay.RequestPage();
  });
}

NETSDK_API void NetSDK_GetCrypto(NetChar* const output, const NetChar* packageId) {
  orvu::AtExportBoundary([&] {
    if (output == nullptr) return;
    const orvu::WideString text = BuildCryptoText(orvu::AnsiFromExport(packageId));
    // The terminator is part of the copy.
    std::copy_n(text.c_str(), text.size() + 1, output);
  });
}
