// The machinery that CNet_UserInfo and CNet_OfficeUserInfo share: one
// encrypted GET per request for a user's membership record, the answer read
// into a "<;>" record text or taken as a short number, the outcome sent to
// the host.
#ifndef ORVU_WORKERS_MEMBERSHIP_RECORD_WORKER_H
#define ORVU_WORKERS_MEMBERSHIP_RECORD_WORKER_H

#include <atomic>
#include <string>

#include "codec/request_params.h"
#include "codec/text_convert.h"
#include "net/curl_wrapper.h"
#include "sdk/notify.h"
#include "workers/operation_queue.h"

namespace orvu {

class CMembershipRecordWorker : public CCurlWrapper {
 public:
  // What tells the two records apart.
  struct Form {
    enum class Service { Reader, Pay } service;
    const char* path;   // after the service's base URL, up to the query key's "="
    bool sendsLogType;  // the query carries log_type=1 after mid
    SigningKey signingKey;
    WideString (*readRecord)(const std::string& ansiAnswer);
  };

  ~CMembershipRecordWorker() override;

  void SetNotifiers(Notifier result, Notifier failed) {
    result_.store(result);
    failed_.store(failed);
  }

  // Builds the encrypted query for `userId` on the caller's thread and
  // queues the request; returns at once. A request made while another runs
  // waits for it.
  void Request(std::string userId);
  // The clean-up has begun: drops the requests still waiting and starts no
  // more; the running one goes on but sends nothing.
  void StopStartingOperations();

 protected:
  explicit CMembershipRecordWorker(const Form& form) : form_(form) {}

 private:
  std::string BuildQuery(const std::string& userId) const;
  void Perform(const std::string& query);

  const Form form_;
  std::atomic<Notifier> result_{nullptr};
  std::atomic<Notifier> failed_{nullptr};
  // The record of the latest request; written only by the queue's thread,
  // and only after the host has handled the previous one.
  WideString resultText_;
  OperationQueue queue_;  // last: closed first, before the texts go
};

}  // namespace orvu

#endif
