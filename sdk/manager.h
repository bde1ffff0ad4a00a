// CNet_Manager: starts the network stack and owns one worker per service
// operation group, each given its sink of the host delivery.
#ifndef ORVU_SDK_MANAGER_H
#define ORVU_SDK_MANAGER_H

#include <chrono>
#include <memory>

#include "net/network_library.h"
#include "sdk/host_delivery.h"
#include "workers/cnet_email.h"
#include "workers/feedback_worker.h"
#include "workers/login_poll_worker.h"
#include "workers/office_user_info_worker.h"
#include "workers/pay_page_worker.h"
#include "workers/third_login_worker.h"
#include "workers/user_info_worker.h"

namespace orvu {

class CNet_Manager {
 public:
  // Start-ups and clean-ups from any threads run one at a time.
  // The existing instance, or a new one after a successful start-up (the
  // diagnostic log's settings are read before it is built); null when the
  // start-up failed.
  static CNet_Manager* CreateInstance();
  // Takes the instance, if any, away from the exports, ends what it runs
  // and destroys it once no export uses it any more (see ManagerLease);
  // the diagnostic log closes once no thread of the library is left.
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

  // How long a write already under way (a registration, a password reset,
  // a sign-out, a verification-code request, a feedback upload) may go on
  // once the clean-up has begun, so that it is not lost on a working
  // network. Reads end at once.
  static constexpr std::chrono::milliseconds kWriteGrace{2000};

 private:
  CNet_Manager() = default;
  bool StartUp();
  void StopStartingOperations();
  // A worker of `Group`, given a sink of its own.
  template <typename Group>
  std::unique_ptr<Group> Make() {
    return std::make_unique<Group>(delivery_.SinkFor());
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

// The manager for the span of one export. While a lease lasts, the
// manager it holds is not destroyed: a clean-up on another thread waits
// for it. A lease taken once the clean-up has begun holds none, and the
// export is ignored as before NetSDK_Init. A clean-up called on a thread
// that holds a lease (from a window procedure that runs inside an export)
// leaves the destruction to the last lease to end.
class ManagerLease {
 public:
  ManagerLease();
  ~ManagerLease();
  ManagerLease(const ManagerLease&) = delete;
  ManagerLease& operator=(const ManagerLease&) = delete;

  explicit operator bool() const { return manager_ != nullptr; }
  CNet_Manager* operator->() const { return manager_; }
  CNet_Manager& operator*() const { return *manager_; }

 private:
  CNet_Manager* manager_;
};

// The manager that exports would lease now, for a look without one
// (tests); null while none exists.
CNet_Manager* ManagerPointer();

}  // namespace orvu

#endif
