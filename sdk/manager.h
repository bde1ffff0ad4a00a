// CNet_Manager: starts the network stack and owns one worker per service
// operation group, each given its sink of the host delivery.
#ifndef ORVU_SDK_MANAGER_H
#define ORVU_SDK_MANAGER_H

#include <memory>

#include "net/network_library.h"
#include "sdk/host_delivery.h"
#include "workers/account_worker.h"
#include "workers/feedback_worker.h"
#include "workers/login_poll_worker.h"
#include "workers/office_user_info_worker.h"
#include "workers/pay_page_worker.h"
#include "workers/third_login_worker.h"
#include "workers/user_info_worker.h"

namespace orvu {

class CNet_Manager {
 public:
  // The existing instance, or a new one after a successful start-up;
  // null when the start-up failed.
  static CNet_Manager* CreateInstance();
  // Destroys the instance, if any (waits for every worker thread).
  static void DestroyInstance();

  ~CNet_Manager();
  CNet_Manager(const CNet_Manager&) = delete;
  CNet_Manager& operator=(const CNet_Manager&) = delete;

  CNet_Email* Email() const { return email_.get(); }                      // slot 0
  CNet_Third* Third() const { return third_.get(); }                      // slot 1
  CNet_Pay* Pay() const { return pay_.get(); }                            // slot 2
  CNet_PollLogin* PollLogin() const { return pollLogin_.get(); }          // slot 3
  CNet_UserInfo* UserInfo() const { return userInfo_.get(); }             // slot 4
  CNet_Feedback* Feedback() const { return feedback_.get(); }             // slot 5
  CNet_OfficeUserInfo* OfficeUserInfo() const { return officeUserInfo_.get(); }  // slot 6

 private:
  CNet_Manager() = default;
  bool StartUp();
  void StopStartingOperations();
  // A worker of `Group`, given the sink of its own clean-up rule.
  template <typename Group>
  std::unique_ptr<Group> Make() {
    return std::make_unique<Group>(delivery_.SinkFor(Group::kCleanUp));
  }

  NetworkLibrary network_;  // first: set up before any worker, undone after all of them
  HostDelivery delivery_;   // outlives every worker that sends through it
  std::unique_ptr<CNet_Email> email_;
  std::unique_ptr<CNet_Third> third_;
  std::unique_ptr<CNet_Pay> pay_;
  std::unique_ptr<CNet_PollLogin> pollLogin_;
  std::unique_ptr<CNet_UserInfo> userInfo_;
  std::unique_ptr<CNet_Feedback> feedback_;
  std::unique_ptr<CNet_OfficeUserInfo> officeUserInfo_;
};

// The manager that the operation exports use; null while none exists.
CNet_Manager* ManagerPointer();

}  // namespace orvu

#endif
