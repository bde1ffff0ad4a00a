#include "workers/pay_page_worker.h"

#include "codec/crypto.h"
#include "workers/request_fields.h"
#include "net/service_endpoints.h"
#include "workers/current_user.h"

namespace orvu {

CNet_Pay::CNet_Pay(OutcomeSink deliver)
    : deliver_(std::move(deliver)), modulusText_(GetModulusText()) {}

std::string CNet_Pay::BuildPageAddress() const {
  std::string userText;
  AppendField(userText, "userid", CurrentUserId());
  AppendField(userText, "ver", kClientVersion);
  userText += SignParams(userText, SigningKey::Request);
  EncryptParams(userText, modulusText_);
  return CurrentEndpoints().payBase + "gotopay_V2?userInfo=" + userText;
}

void CNet_Pay::RequestPage() {
  auto page = [this, address = BuildPageAddress()] {
    deliver_({Outcome::Text(WM_NETSDK_WEBPAGE, AnsiToWide(address), kPaymentPageStage)});
  };
  // Nothing can fail here: without a thread the address goes out at once.
  if (!messages_.Post("pay-page", page)) page();
}

}  // namespace orvu
