#include "workers/net_office_user_info.h"

#include "data/membership_records.h"

namespace orvu {

// Signed with the pay service's own signing text, and without log_type.
CNet_OfficeUserInfo::CNet_OfficeUserInfo()
    : CMembershipRecordWorker(Form{Form::Service::Pay, "V2/getuserinfo?userInfo=",
                                   /*sendsLogType=*/false, SigningKey::PayService,
                                   &ReadOfficeUserInfoRecord}) {}

}  // namespace orvu
