// The machinery that CNet_UserInfo and CNet_OfficeUserInfo share: one
// encrypted GET per request for a user's membership record, the answer read
// into a "<;>" record text or taken as a short number.
#ifndef ORVU_WORKERS_MEMBERSHIP_RECORD_WORKER_H
#define ORVU_WORKERS_MEMBERSHIP_RECORD_WORKER_H

#include <cstdint>
#include <string>

#include "workers/request_fields.h"
#include "codec/text_convert.h"
#include "net/transport.h"
#include "workers/operation_queue.h"
#include "workers/outcome.h"

namespace orvu {

class CMembershipRecordWorker {
 public:
  // What tells the two records apart.
  struct Form {
    enum class Service { Reader, Pay } service;
    const char* path;   // after the service's base URL, up to the query key's "="
    bool sendsLogType;  // the query carries log_type=1 after mid
    SigningKey signingKey;
    std::uint32_t message;  // WM_NETSDK_USERINFO or WM_NETSDK_OFFICEUSERINFO
    WideString (*readRecord)(const std::string& ansiAnswer);
  };

  // One request: the encrypted query, built when the request runs.
  struct RecordRequest {
    const Form* form;
    std::string query;

    Outcomes Run(Transport& transport) const;
  };

  ~CMembershipRecordWorker();
  CMembershipRecordWorker(const CMembershipRecordWorker&) = delete;
  CMembershipRecordWorker& operator=(const CMembershipRecordWorker&) = delete;

  // Queues the request for `userId` and returns at once; its encrypted
  // query is built when it runs. A request made while another runs waits
  // for it.
  void Request(std::string userId);
  // The clean-up has begun: drops the requests still waiting and starts no
  // more; the running one goes on (whether it still reports is the
  // delivery's rule).
  void StopStartingOperations() { queue_.Stop(); }

 protected:
  CMembershipRecordWorker(const Form& form, OutcomeSink deliver)
      : form_(form), deliver_(std::move(deliver)) {}

 private:
  std::string BuildQuery(const std::string& userId) const;

  const Form form_;
  const OutcomeSink deliver_;
  Transport transport_;
  OperationQueue queue_;  // last: closed first, before anything it uses goes
};

}  // namespace orvu

#endif
