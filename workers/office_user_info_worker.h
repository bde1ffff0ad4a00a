// CNet_OfficeUserInfo: the pay service's office record of a user (user
// type, expiry date), in WM_NETSDK_OFFICEUSERINFO.
#ifndef ORVU_WORKERS_OFFICE_USER_INFO_WORKER_H
#define ORVU_WORKERS_OFFICE_USER_INFO_WORKER_H

#include "workers/membership_record_worker.h"

namespace orvu {

class CNet_OfficeUserInfo : public MembershipRecordWorker {
 public:
  explicit CNet_OfficeUserInfo(OutcomeSink deliver);
};

}  // namespace orvu

#endif
