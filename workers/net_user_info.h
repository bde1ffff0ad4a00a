// CNet_UserInfo: the reader-user service's membership record (user type,
// storage size, traffic size, balance), in message 34575.
#ifndef ORVU_WORKERS_NET_USER_INFO_H
#define ORVU_WORKERS_NET_USER_INFO_H

#include "workers/membership_record_worker.h"

namespace orvu {

class CNet_UserInfo : public CMembershipRecordWorker {
 public:
  CNet_UserInfo();
};

}  // namespace orvu

#endif
