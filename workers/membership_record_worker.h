// What CNet_UserInfo and CNet_OfficeUserInfo share: one encrypted GET per
// request for a user's membership record, the answer read into a "<;>"
// record text or taken as a short number.
#ifndef ORVU_WORKERS_MEMBERSHIP_RECORD_WORKER_H
#define ORVU_WORKERS_MEMBERSHIP_RECORD_WORKER_H

#include <cstdint>
#include <string>

#include "codec/text_convert.h"
#include "workers/request_fields.h"
#include "workers/worker.h"

namespace orvu {

// What tells the two records apart.
struct RecordForm {
  enum class Service { Reader, Pay } service;
  const char* path;   // after the service's base URL, up to the query key's "="
  bool sendsLogType;  // the query carries log_type=1 after mid
  SigningKey signingKey;
  std::uint32_t message;  // WM_NETSDK_USERINFO or WM_NETSDK_OFFICEUSERINFO
  WideString (*readRecord)(const std::string& ansiAnswer);
  diag::Literal logName;
};

// The request for `userId`'s record; its encrypted query is built when it
// runs.
Operation RecordOperation(const RecordForm& form, std::string userId);

class MembershipRecordWorker {
 public:
  MembershipRecordWorker(const MembershipRecordWorker&) = delete;
  MembershipRecordWorker& operator=(const MembershipRecordWorker&) = delete;

  // Queues the request for `userId` and returns at once. A request made
  // while another runs waits for it.
  void Request(std::string userId) { worker_.Post(RecordOperation(form_, std::move(userId))); }
  Worker& OwnWorker() { return worker_; }

 protected:
  MembershipRecordWorker(const RecordForm& form, OutcomeSink deliver)
      : form_(form), worker_(std::move(deliver)) {}
  ~MembershipRecordWorker() = default;

 private:
  const RecordForm& form_;  // one of the two forms, which live as long as the program
  Worker worker_;
};

}  // namespace orvu

#endif
