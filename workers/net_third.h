// CNet_Third: QQ and WeChat login and the avatar download.
#ifndef ORVU_WORKERS_NET_THIRD_H
#define ORVU_WORKERS_NET_THIRD_H

#include "net/curl_wrapper.h"
#include "sdk/notify.h"

namespace orvu {

class CNet_Third : public CCurlWrapper {
 public:
  struct Notifiers {
    Notifier failed = nullptr;   // 34568
    Notifier webpage = nullptr;  // 34572
  };

  CNet_Third() = default;
  ~CNet_Third() override = default;
  void SetNotifiers(const Notifiers& notifiers) { notifiers_ = notifiers; }

 private:
  Notifiers notifiers_;
};

}  // namespace orvu

#endif
