#include "workers/office_user_info_worker.h"

#include "data/membership_records.h"

namespace orvu {
namespace {

// Signed with the pay service's own signing text, and without log_type.
const RecordForm kOfficeUserInfo{RecordForm::Service::Pay,  "V2/getuserinfo?userInfo=",
                                 /*sendsLogType=*/false,    SigningKey::PayService,
                                 WM_NETSDK_OFFICEUSERINFO,  &ReadOfficeUserInfoRecord,
                                 "office-user-info"};

}  // namespace

CNet_OfficeUserInfo::CNet_OfficeUserInfo(OutcomeSink deliver)
    : MembershipRecordWorker(kOfficeUserInfo, std::move(deliver)) {}

}  // namespace orvu
