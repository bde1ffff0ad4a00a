// Payment page address and the encrypted parameter export.
#include <algorithm>

#include "codec/crypto.h"
#include "codec/request_params.h"
#include "codec/text_convert.h"
#include "orvumember/netsdk.h"
#include "sdk/manager.h"

namespace {

// userid, ver "1.0", ch "12310", mealid, flag; then the encrypted form.
orvu::WideString BuildCryptoText(const std::string& packageId) {
  std::string text;
  orvu::AppendField(text, "userid", orvu::CurrentUserIdText());
  orvu::AppendField(text, "ver", "1.0");
  orvu::AppendField(text, "ch", "12310");
  orvu::AppendField(text, "mealid", packageId);
  text += orvu::SignParams(text, orvu::SigningKey::Request);
  orvu::EncryptParams(text, orvu::GetModulusText());
  return orvu::AnsiToWide(text);
}

}  // namespace

NETSDK_API void NetSDK_Pay(const NetChar* packageId) {
  if (orvu::CNet_Manager* manager = orvu::ManagerPointer()) {
    manager->Pay()->Request(orvu::AnsiFromExport(packageId));
  }
}

NETSDK_API void NetSDK_GetCrypto(NetChar* const output, const NetChar* packageId) {
  if (output == nullptr) return;
  const orvu::WideString text = BuildCryptoText(orvu::AnsiFromExport(packageId));
  // The terminator is part of the copy.
  std::copy_n(text.c_str(), text.size() + 1, output);
}
