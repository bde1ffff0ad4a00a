#include "sdk/manager.h"

namespace orvu {

bool CNet_Manager::StartUp() {
  if (!network_.Started()) return false;
  // The creation order differs from the slot order: slot 5 comes last.
  email_ = Make<CNet_Email>();
  third_ = Make<CNet_Third>();
  pay_ = Make<CNet_Pay>();
  pollLogin_ = Make<CNet_PollLogin>();
  userInfo_ = Make<CNet_UserInfo>();
  officeUserInfo_ = Make<CNet_OfficeUserInfo>();
  feedback_ = Make<CNet_Feedback>();
  feedback_->StartRewardFetch();
  return true;
}

void CNet_Manager::StopStartingOperations() {
  // Which running operations still report is settled here, once.
  delivery_.BeginCleanUp();
  // Every worker at once, so that none starts a waiting operation while
  // the clean-up waits for another's running one; each follows its rule.
  if (email_) email_->OwnWorker().BeginCleanUp();
  if (third_) third_->OwnWorker().BeginCleanUp();
  if (pay_) pay_->OwnWorker().BeginCleanUp();
  if (pollLogin_) pollLogin_->BeginCleanUp();
  if (userInfo_) userInfo_->OwnWorker().BeginCleanUp();
  if (feedback_) {
    feedback_->SubmissionWorker().BeginCleanUp();
    feedback_->RewardWorker().BeginCleanUp();
  }
  if (officeUserInfo_) officeUserInfo_->OwnWorker().BeginCleanUp();
}

CNet_Manager::~CNet_Manager() {
  // What already runs is waited for below, side by side; what waits is
  // dropped now. Every payment address is still delivered. The silent
  // workers' running operations report nothing more.
  StopStartingOperations();
  // Slot order; each destructor waits for the threads of its worker.
  email_.reset();
  third_.reset();
  pay_.reset();
  pollLogin_.reset();
  userInfo_.reset();
  feedback_.reset();
  officeUserInfo_.reset();
}

}  // namespace orvu
