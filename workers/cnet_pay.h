// CNet_Pay: the payment page address for the host's browser. Nothing is
// fetched: the address is built and handed to the host in WM_NETSDK_WEBPAGE.
#ifndef ORVU_WORKERS_CNET_PAY_H
#define ORVU_WORKERS_CNET_PAY_H

#include <string>

#include "workers/worker.h"

namespace orvu {

class CNet_Pay {
 public:
  // lParam of the payment page address in WM_NETSDK_WEBPAGE.
  static constexpr std::intptr_t kPaymentPageStage = 2;

  explicit CNet_Pay(const GroupSetUp& setUp);

  // Takes the current user now and sends the address from the worker's
  // thread; the messages go out in call order.
  void RequestPage();

 private:
  const std::string modulusText_;  // obtained once, kept for the worker's life
  Worker worker_;                  // last: ended first, before anything it uses goes
};

}  // namespace orvu

#endif
