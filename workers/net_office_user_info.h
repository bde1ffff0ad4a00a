// CNet_OfficeUserInfo: the pay service's office record of a user (user
// type, expiry date), in message 34583.
#ifndef ORVU_WORKERS_NET_OFFICE_USER_INFO_H
#define ORVU_WORKERS_NET_OFFICE_USER_INFO_H

#include "workers/membership_record_worker.h"

namespace orvu {

class CNet_OfficeUserInfo : public CMembershipRecordWorker {
 public:
  CNet_OfficeUserInfo();
};

}  // namespace orvu

#endif
