// CNet_Email: the account operations on the passport service.
#ifndef ORVU_WORKERS_NET_EMAIL_H
#define ORVU_WORKERS_NET_EMAIL_H

#include "net/curl_wrapper.h"
#include "sdk/notify.h"

namespace orvu {

class CNet_Email : public CCurlWrapper {
 public:
  struct Notifiers {
    Notifier failed = nullptr;      // 34568
    Notifier registered = nullptr;  // 34569
    Notifier login = nullptr;       // 34570
    Notifier loggedOut = nullptr;   // 34571
    Notifier getAuth = nullptr;     // 34573
    Notifier resetPwd = nullptr;    // 34574
    Notifier checkEmail = nullptr;  // 34577
    Notifier unused[5] = {};        // 34576, 34579 to 34582: no operation sends them
  };

  CNet_Email() = default;
  ~CNet_Email() override = default;
  void SetNotifiers(const Notifiers& notifiers) { notifiers_ = notifiers; }

 private:
  Notifiers notifiers_;
};

}  // namespace orvu

#endif
