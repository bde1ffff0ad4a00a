/*
 * Only configures the shared membership worker with its request path, signing key and record
 * reader; it adds no behaviour.
 */
#include "workers/net_user_info.h"

#include "data/membership_records.h"

namespace orvu {

CNet_UserInfo::CNet_UserInfo()
    : CMembershipRecordWorker(Form{Form::Service::Reader, "readeruser_getuserinfo?userInfo=",
                                   /*sendsLogType=*/true, SigningKey::Request,
                                   &ReadUserInfoRecord}) {}

}  // namespace orvu
