// CNet_UserInfo: the reader-user service's membership record (user type,
// storage size, traffic size, balance), in WM_NETSDK_USERINFO.
#ifndef ORVU_WORKERS_USER_INFO_WORKER_H
#define ORVU_WORKERS_USER_INFO_WORKER_H

#include "workers/membership_record_worker.h"

namespace orvu {

class CNet_UserInfo : public MembershipRecordWorker {
 public:
  explicit CNet_UserInfo(OutcomeSink deliver);
};

}  // namespace orvu

#endif
