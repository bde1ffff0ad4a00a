/*
 * Builds a signed, encrypted payment page address on the caller's thread and queues its delivery,
 * so each message carries the address as it was at its request.
 */
#include "workers/net_pay.h"

#include "codec/crypto.h"
#include "codec/request_params.h"
#include "net/service_endpoints.h"
#include "platform/platform.h"

namespace orvu {

CNet_Pay::CNet_Pay() : modulusText_(GetModulusText()) {}

CNet_Pay::~CNet_Pay() {
  // Every NetSDK_Pay gets its message; each one only converts and sends.
  while (messages_.Busy()) platform::SleepMs(1);
  messages_.Close();
}

std::string CNet_Pay::BuildPageAddress() const {
  std::string userText;
  AppendField(userText, "userid", CurrentUserIdText());
  AppendField(userText, "ver", "1.0");
  // The signature covers the two fields before it, and encryption then covers all three, so this
  // order must stay.
  userText += SignParams(userText, SigningKey::Request);
  EncryptParams(userText, modulusText_);
  return CurrentEndpoints().payBase + "gotopay_V2?userInfo=" + userText;
}

void CNet_Pay::Request(std::string packageId) {
  packageId_ = packageId.empty() ? std::string("1001") : std::move(packageId);
  messages_.Post([this, address = BuildPageAddress()] { Deliver(address); });
}

void CNet_Pay::Deliver(const std::string& address) {
  // Kept in a member because the notifier receives only a pointer to the text.
  pageForHost_ = AnsiToWide(address);
  Notify(webpage_, kPaymentPageStage, reinterpret_cast<std::intptr_t>(pageForHost_.c_str()));
}

}  // namespace orvu
