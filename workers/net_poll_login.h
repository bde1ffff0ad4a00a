// CNet_PollLogin: watches whether the login is still valid.
#ifndef ORVU_WORKERS_NET_POLL_LOGIN_H
#define ORVU_WORKERS_NET_POLL_LOGIN_H

#include "net/curl_wrapper.h"
#include "sdk/notify.h"

namespace orvu {

class CNet_PollLogin : public CCurlWrapper {
 public:
  CNet_PollLogin() = default;
  ~CNet_PollLogin() override = default;
  void SetNotifiers(Notifier loggedOut, Notifier failed) {
    loggedOut_ = loggedOut;
    failed_ = failed;
  }

 private:
  Notifier loggedOut_ = nullptr;  // 34571
  Notifier failed_ = nullptr;     // 34568
};

}  // namespace orvu

#endif
