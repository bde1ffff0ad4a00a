// CNet_UserInfo: the reader-user service's membership record.
#ifndef ORVU_WORKERS_NET_USER_INFO_H
#define ORVU_WORKERS_NET_USER_INFO_H

#include "net/curl_wrapper.h"
#include "sdk/notify.h"

namespace orvu {

class CNet_UserInfo : public CCurlWrapper {
 public:
  CNet_UserInfo() = default;
  ~CNet_UserInfo() override = default;
  void SetNotifiers(Notifier result, Notifier failed) {
    result_ = result;
    failed_ = failed;
  }

 private:
  Notifier result_ = nullptr;  // 34575
  Notifier failed_ = nullptr;  // 34568
};

}  // namespace orvu

#endif
