// Payment page address and the encrypted parameter export.
#include <algorithm>

#include "codec/crypto.h"
#include "sdk/export_boundary.h"
#include "workers/request_fields.h"
#include "codec/text_convert.h"
#include "orvumember/netsdk.h"
#include "sdk/manager.h"
#include "workers/current_user.h"

namespace {

// userid, ver, ch, mealid, flag; then the encrypted form.
orvu::WideString BuildCryptoText(const std::string& packageId) {
  std::string text;
  orvu::AppendField(text, "userid", orvu::CurrentUserId());
  orvu::AppendField(text, "ver", orvu::kClientVersion);
  orvu::AppendField(text, "ch", orvu::kClientChannel);
  orvu::AppendField(text, "mealid", packageId);
  text += orvu::SignParams(text, orvu::SigningKey::Request);
  orvu::EncryptParams(text, orvu::GetModulusText());
  return orvu::AnsiToWide(text);
}

}  // namespace

// The payment page address does not carry the package.
NETSDK_API void NetSDK_Pay(const NetChar* /*packageId*/) {
  orvu::AtExportBoundary([&] {
    if (orvu::CNet_Manager* manager = orvu::ManagerPointer()) manager->Pay()->RequestPage();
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
