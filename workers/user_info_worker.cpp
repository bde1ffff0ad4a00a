#include "workers/user_info_worker.h"

#include "data/membership_records.h"

namespace orvu {

CNet_UserInfo::CNet_UserInfo(OutcomeSink deliver)
    : CMembershipRecordWorker(Form{Form::Service::Reader, "readeruser_getuserinfo?userInfo=",
                                   /*sendsLogType=*/true, SigningKey::Request, WM_NETSDK_USERINFO,
                                   &ReadUserInfoRecord},
                              std::move(deliver)) {}

}  // namespace orvu
