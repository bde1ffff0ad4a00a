#include "sdk/manager.h"

#include "platform/test_control.h"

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
  // The host hears nothing more: its window's thread may be the one
  // blocked in the clean-up.
  delivery_.BeginCleanUp();
  // Every worker at once: what waits is dropped, reads end now, the writes
  // under way share one grace, and none starts anything more.
  const auto writesUntil = TransferEnd::Clock::now() + platform::Scaled(kWriteGrace);
  if (email_) email_->OwnWorker().BeginCleanUp(writesUntil);
  if (third_) third_->OwnWorker().BeginCleanUp(writesUntil);
  if (pay_) pay_->OwnWorker().BeginCleanUp(writesUntil);
  if (pollLogin_) pollLogin_->BeginCleanUp();
  if (userInfo_) userInfo_->OwnWorker().BeginCleanUp(writesUntil);
  if (feedback_) {
    feedback_->SubmissionWorker().BeginCleanUp(writesUntil);
    feedback_->RewardWorker().BeginCleanUp(writesUntil);
  }
  if (officeUserInfo_) officeUserInfo_->OwnWorker().BeginCleanUp(writesUntil);
}

CNet_Manager::~CNet_Manager() {
  // What waits is dropped, what runs ends now or within the grace (already
  // under way when NetSDK_CleanUp has begun it), and the host hears
  // nothing more.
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
