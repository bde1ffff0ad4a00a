// CNet_Pay: the payment page address for the host's browser.
#ifndef ORVU_WORKERS_NET_PAY_H
#define ORVU_WORKERS_NET_PAY_H

#include "sdk/notify.h"

namespace orvu {

class CNet_Pay {
 public:
  CNet_Pay() = default;
  void SetWebpageNotifier(Notifier webpage) { webpage_ = webpage; }

 private:
  Notifier webpage_ = nullptr;  // 34572
};

}  // namespace orvu

#endif
