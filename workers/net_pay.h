// CNet_Pay: the payment page address for the host's browser. Nothing is
// fetched: the address is built and handed to the host in 34572.
#ifndef ORVU_WORKERS_NET_PAY_H
#define ORVU_WORKERS_NET_PAY_H

#include <string>

#include "codec/text_convert.h"
#include "sdk/notify.h"
#include "workers/operation_queue.h"

namespace orvu {

class CNet_Pay {
 public:
  // lParam of the payment page address in 34572.
  static constexpr std::intptr_t kPaymentPageStage = 2;

  CNet_Pay();
  // Delivers every address still waiting, then ends the message thread.
  ~CNet_Pay();
  CNet_Pay(const CNet_Pay&) = delete;
  CNet_Pay& operator=(const CNet_Pay&) = delete;

  void SetWebpageNotifier(Notifier webpage) { webpage_ = webpage; }

  // Builds the address for the current user now and sends it from the
  // worker's thread; the messages go out in call order. The package
  // identifier is kept ("1001" when empty) but the address does not carry it.
  void Request(std::string packageId);


 private:
  // The payment page address for the current user, built afresh.
  std::string BuildPageAddress() const;
  void Deliver(const std::string& address);

  std::string modulusText_;  // obtained once, kept for the worker's life
  std::string packageId_;
  // The text the last message pointed to; written only on the message
  // thread, so it stays valid until the next message is being prepared.
  WideString pageForHost_;
  Notifier webpage_ = nullptr;  // 34572
  OperationQueue messages_;
};

}  // namespace orvu

#endif
