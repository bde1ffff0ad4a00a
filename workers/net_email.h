// CNet_Email: the account operations on the passport service.
#ifndef ORVU_WORKERS_NET_EMAIL_H
#define ORVU_WORKERS_NET_EMAIL_H

#include <functional>
#include <optional>
#include <string>

#include "codec/text_convert.h"
#include "net/curl_wrapper.h"
#include "platform/platform.h"
#include "sdk/notify.h"
#include "workers/account_fields.h"
#include "workers/operation_queue.h"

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
  using FieldWriter = std::function<void(AccountFields&)>;

  CNet_Email() = default;
  // Drops the operations still waiting, without messages, and waits for
  // the running one.
  ~CNet_Email() override;
  void SetNotifiers(const Notifiers& notifiers) { notifiers_ = notifiers; }

  // On the host's thread: stores texts into the fields (in call order) and
  // queues the operation with its own copy of them. Operations run one
  // after another on the worker's thread; the caller never waits for one.
  void Dispatch(AccountOperation operation, const FieldWriter& store);
  // The clean-up has begun: drops the operations still waiting and starts
  // no more; the running one goes on and reports.
  void StopStartingOperations() { queue_.Stop(); }

 private:
  void Run(AccountOperation operation, const AccountFields& fields);
  // Sends one request and reports a transport failure; nullopt when it failed.
  std::optional<WholeAnswer> Request(AccountOperation operation, const std::string& query);
  void HandleResult(AccountOperation operation, const AccountFields& fields,
                    const std::string& answer);
  void StoreLoginData(const std::string& answer);
  Notifier ResultNotifier(AccountOperation operation) const;

  Notifiers notifiers_;
  platform::CriticalSection fieldsLock_;  // the host's writes against the login answer's
  AccountFields fields_;
  // The payload of the account messages; only the running operation
  // writes it, and it keeps the last one until the next answer.
  WideString resultText_;
  OperationQueue queue_;
};

}  // namespace orvu

#endif
