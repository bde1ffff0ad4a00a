// CNet_OfficeUserInfo: the pay service's office record of a user.
#ifndef ORVU_WORKERS_NET_OFFICE_USER_INFO_H
#define ORVU_WORKERS_NET_OFFICE_USER_INFO_H

#include "net/curl_wrapper.h"
#include "sdk/notify.h"

namespace orvu {

class CNet_OfficeUserInfo : public CCurlWrapper {
 public:
  CNet_OfficeUserInfo() = default;
  ~CNet_OfficeUserInfo() override = default;
  void SetNotifiers(Notifier result, Notifier failed) {
    result_ = result;
    failed_ = failed;
  }

 private:
  Notifier result_ = nullptr;  // 34583
  Notifier failed_ = nullptr;  // 34568
};

}  // namespace orvu

#endif
