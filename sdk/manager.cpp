#include "sdk/manager.h"

#include <curl/curl.h>

#include <atomic>

#include "platform/platform.h"

namespace orvu {
namespace {

std::unique_ptr<CNet_Manager> g_instance;
std::atomic<CNet_Manager*> g_managerPointer{nullptr};

}  // namespace

CNet_Manager* ManagerPointer() { return g_managerPointer.load(); }

CNet_Manager* CNet_Manager::CreateInstance() {
  if (!g_instance) {
    std::unique_ptr<CNet_Manager> manager(new CNet_Manager());
    if (!manager->StartUp()) {
      manager.reset();  // runs the clean-up sequence
      g_managerPointer.store(nullptr);
      return nullptr;
    }
    g_instance = std::move(manager);
  }
  g_managerPointer.store(g_instance.get());
  return g_instance.get();
}

void CNet_Manager::DestroyInstance() {
  g_managerPointer.store(nullptr);
  g_instance.reset();
}

bool CNet_Manager::StartUp() {
  if (curl_global_init(0) != CURLE_OK) return false;
  if (platform::NetworkStartup() != 0) return false;
  // The creation order differs from the slot order: slot 5 comes last.
  CreateEmail();
  CreateThird();
  CreatePay();
  CreatePollLogin();
  CreateUserInfos();
  CreateFeedback();
  return true;
}

void CNet_Manager::CreateEmail() {
  email_ = std::make_unique<CNet_Email>();
  CNet_Email::Notifiers notifiers;
  notifiers.failed = NotifyFailed;
  notifiers.registered = NotifyRegister;
  notifiers.login = NotifyLogin;
  notifiers.loggedOut = NotifyLoggedOut;
  notifiers.getAuth = NotifyGetAuth;
  notifiers.resetPwd = NotifyResetPwd;
  notifiers.checkEmail = NotifyCheckEmail;
  notifiers.unused[0] = NotifyReserved34576;
  notifiers.unused[1] = NotifyReserved34579;
  notifiers.unused[2] = NotifyReserved34580;
  notifiers.unused[3] = NotifyReserved34581;
  notifiers.unused[4] = NotifyReserved34582;
  email_->SetNotifiers(notifiers);
}

void CNet_Manager::CreateThird() {
  third_ = std::make_unique<CNet_Third>();
  third_->SetNotifiers({NotifyFailed, NotifyWebpage});
}

void CNet_Manager::CreatePay() {
  pay_ = std::make_unique<CNet_Pay>();
  pay_->SetWebpageNotifier(NotifyWebpage);
}

void CNet_Manager::CreatePollLogin() {
  pollLogin_ = std::make_unique<CNet_PollLogin>();
  pollLogin_->SetNotifiers(NotifyLoggedOut, NotifyFailed);
}

void CNet_Manager::CreateUserInfos() {
  userInfo_ = std::make_unique<CNet_UserInfo>();
  userInfo_->SetNotifiers(NotifyUserInfo, NotifyFailed);
  officeUserInfo_ = std::make_unique<CNet_OfficeUserInfo>();
  officeUserInfo_->SetNotifiers(NotifyOfficeUserInfo, NotifyFailed);
}

void CNet_Manager::CreateFeedback() {
  feedback_ = std::make_unique<CNet_Feedback>();
  feedback_->SetProgressNotifier(NotifyFeedback);
  feedback_->StartRewardFetch();
}

void CNet_Manager::StopStartingOperations() {
  // Every worker at once, so that none starts a waiting operation while
  // the clean-up waits for another's running one.
  if (email_) email_->StopStartingOperations();
  if (third_) third_->StopStartingOperations();
  if (pollLogin_) pollLogin_->StopStartingOperations();
  if (userInfo_) userInfo_->StopStartingOperations();
  if (feedback_) feedback_->StopStartingOperations();
  if (officeUserInfo_) officeUserInfo_->StopStartingOperations();
}

CNet_Manager::~CNet_Manager() {
  // What already runs is waited for below, side by side; what waits is
  // dropped now. Every payment address is still delivered.
  StopStartingOperations();
  // Slot order; each destructor waits for the threads of its worker.
  email_.reset();
  third_.reset();
  pay_.reset();
  pollLogin_.reset();
  userInfo_.reset();
  feedback_.reset();
  officeUserInfo_.reset();
  curl_global_cleanup();
  platform::NetworkCleanup();
}

}  // namespace orvu
