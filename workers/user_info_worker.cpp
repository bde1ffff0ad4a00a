/*
 * Everything particular to this worker is data: one constant record form, naming the request path,
 * signing key, host message and reader, which the constructor hands to the base.
 */
#include "workers/user_info_worker.h"

#include "data/membership_records.h"

namespace orvu {
namespace {

const RecordForm kUserInfo{RecordForm::Service::Reader, "readeruser_getuserinfo?userInfo=",
                           /*sendsLogType=*/true,       SigningKey::Request,
                           WM_NETSDK_USERINFO,          &ReadUserInfoRecord,
                           "user-info"};

}  // namespace

CNet_UserInfo::CNet_UserInfo(OutcomeSink deliver)
    : MembershipRecordWorker(kUserInfo, std::move(deliver)) {}

}  // namespace orvu
