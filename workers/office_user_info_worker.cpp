#include "workers/office_user_info_worker.h"

#include "data/membership_records.h"

namespace orvu {

// Signed with the pay service's own signing text, and without log_type.
CNet_OfficeUserInfo::CNet_OfficeUserInfo(OutcomeSink deliver)
    : CMembershipRecordWorker(Form{Form::Service::Pay, "V2/getuserinfo?userInfo=",
                                   /*sendsLogType=*/false, SigningKey::PayService,
                                   WM_NETSDK_OFFICEUSERINFO, &ReadOfficeUserInfoRecord},
                              std::move(deliver)) {}

}  // namespace orvu
