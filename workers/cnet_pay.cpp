#include "workers/cnet_pay.h"

#include "codec/crypto.h"
#include "net/service_endpoints.h"
#include "workers/current_user.h"
#include "workers/request_query.h"

namespace orvu {
namespace {

// The payment page address for `userId` on the pay service at `payBase`,
// encrypted under `modulusText`. A form that is not whole goes as it is:
// the page then turns it away.
// `keepGoing` may end a long encryption (the host hears nothing then).
Outcomes PageAddress(const std::string& payBase, const std::string& userId,
                     const std::string& modulusText, const KeepGoing& keepGoing = {}) {
  const std::string userText = RequestQuery()
                                   .Field("userid", userId)
                                   .Field("ver", kClientVersion)
                                   .Encrypted(SigningKey::Request, modulusText, keepGoing)
                                   .text;
  const std::string address = payBase + "gotopay_V2?userInfo=" + userText;
  return {Outcome::Text(WM_NETSDK_WEBPAGE, AnsiToWide(address), CNet_Pay::kPaymentPageStage)};
}

}  // namespace

CNet_Pay::CNet_Pay(const GroupSetUp& setUp) : modulusText_(GetModulusText()), worker_(setUp) {}

void CNet_Pay::RequestPage() {
  // The user and the service as they are now; the encryption waits for the worker's thread.
  auto page = [payBase = CurrentEndpoints().payBase, userId = CurrentUserId(),
               this](const KeepGoing& keepGoing) {
    return PageAddress(payBase, userId, modulusText_, keepGoing);
  };
  // Nothing can fail here: without a thread the address goes out at once.
  // On the worker's thread the clean-up ends a long encryption.
  worker_.Post({"pay-page",
                [page](Transport& transport) {
                  return page([&transport] { return !transport.ReadsEnded(); });
                },
                [page] { return page({}); }});
}

}  // namespace orvu
