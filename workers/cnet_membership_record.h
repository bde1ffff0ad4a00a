// CNet_MembershipRecord: a user's membership record, one encrypted GET per
// request, the answer read into a "<;>" record text or taken as a short
// number. The manager holds two: CNet_UserInfo (the reader-user service's
// record: user type, storage size, traffic size, balance, in
// WM_NETSDK_USERINFO) and CNet_OfficeUserInfo (the pay service's office
// record: user type, expiry date, in WM_NETSDK_OFFICEUSERINFO), told apart
// by their form.
#ifndef ORVU_WORKERS_CNET_MEMBERSHIP_RECORD_H
#define ORVU_WORKERS_CNET_MEMBERSHIP_RECORD_H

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

// The two forms.
extern const RecordForm kUserInfoForm;        // CNet_UserInfo
extern const RecordForm kOfficeUserInfoForm;  // CNet_OfficeUserInfo

class CNet_MembershipRecord {
 public:
  // `form` is one of the two above, which live as long as the program.
  CNet_MembershipRecord(const GroupSetUp& setUp, const RecordForm& form)
      : form_(form), worker_(setUp) {}

  // Queues the request for `userId`'s record and returns at once. A request
  // made while another runs waits for it.
  void RequestRecord(std::string userId) {
    worker_.Post(RecordOperation(form_, std::move(userId)));
  }

 private:
  const RecordForm& form_;
  Worker worker_;  // last: ended first, before anything it uses goes
};

}  // namespace orvu

#endif
