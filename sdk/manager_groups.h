// The manager's operation groups, each named once: below, in slot order.
// The start-up makes them in this order, each with a sink of its own and
// joining the manager's GroupEnds; the clean-up ends and closes them in
// this order through that list; the exports reach them here.
#ifndef ORVU_SDK_MANAGER_GROUPS_H
#define ORVU_SDK_MANAGER_GROUPS_H

#include "sdk/host_delivery.h"
#include "workers/cnet_email.h"
#include "workers/cnet_feedback.h"
#include "workers/cnet_membership_record.h"
#include "workers/cnet_pay.h"
#include "workers/cnet_poll_login.h"
#include "workers/cnet_third.h"
#include "workers/group_ends.h"

namespace orvu {

class ManagerGroups {
 public:
  ManagerGroups(HostDelivery& delivery, GroupEnds& ends) : delivery_(delivery), ends_(ends) {}
  ManagerGroups(const ManagerGroups&) = delete;
  ManagerGroups& operator=(const ManagerGroups&) = delete;

 private:
  // First: every group below is made with them.
  HostDelivery& delivery_;
  GroupEnds& ends_;
  GroupSetUp NextGroup() { return {delivery_.SinkFor(), &ends_}; }

 public:
  CNet_Email email{NextGroup()};                                       // slot 0
  CNet_Third third{NextGroup()};                                       // slot 1
  CNet_Pay pay{NextGroup()};                                           // slot 2
  CNet_PollLogin pollLogin{NextGroup()};                               // slot 3
  CNet_MembershipRecord userInfo{NextGroup(), kUserInfoForm};          // slot 4
  CNet_Feedback feedback{NextGroup()};                                 // slot 5
  CNet_MembershipRecord officeUserInfo{NextGroup(), kOfficeUserInfoForm};  // slot 6
};

}  // namespace orvu

#endif
