// CNet_Pay: the payment page address for the host's browser. Nothing is
// fetched: the address is built and handed to the host in WM_NETSDK_WEBPAGE.
#ifndef ORVU_WORKERS_PAY_PAGE_WORKER_H
#define ORVU_WORKERS_PAY_PAGE_WORKER_H

#include <string>

#include "workers/operation_queue.h"
#include "workers/outcome.h"

namespace orvu {

class CNet_Pay {
 public:
  // lParam of the payment page address in WM_NETSDK_WEBPAGE.
  static constexpr std::intptr_t kPaymentPageStage = 2;

  explicit CNet_Pay(OutcomeSink deliver);
  // Delivers every address still waiting, then ends the message thread.
  ~CNet_Pay() { messages_.Finish(); }
  CNet_Pay(const CNet_Pay&) = delete;
  CNet_Pay& operator=(const CNet_Pay&) = delete;

  // Builds the address for the current user now and sends it from the
  // worker's thread; the messages go out in call order.
  void RequestPage();

 private:
  // The payment page address for the current user, built afresh.
  std::string BuildPageAddress() const;

  const OutcomeSink deliver_;
  const std::string modulusText_;  // obtained once, kept for the worker's life
  OperationQueue messages_;        // last: finished first, before anything it uses goes
};

}  // namespace orvu

#endif
