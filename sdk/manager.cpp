#include "sdk/manager.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <atomic>
#include <utility>

#include "platform/platform.h"

namespace orvu {
namespace {

// A plain pointer, so that no exit handler destroys the manager while its
// threads still run (a host may leave main without NetSDK_CleanUp); only
// NetSDK_CleanUp deletes it.
CNet_Manager* g_instance = nullptr;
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
    g_instance = manager.release();
  }
  g_managerPointer.store(g_instance);
  return g_instance;
}

void CNet_Manager::DestroyInstance() {
  g_managerPointer.store(nullptr);
  std::unique_ptr<CNet_Manager>(std::exchange(g_instance, nullptr)).reset();
  // No thread of the library sends any more.
  platform::ReleaseAbandonedPayloads();
}

bool CNet_Manager::StartUp() {
  // OpenSSL is told not to clean itself up at exit, where transfers of a
  // host that left main without NetSDK_CleanUp may still use it. This
  // holds unless the host set OpenSSL up before the library did.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
  if (curl_global_init(0) != CURLE_OK) return false;
  if (platform::NetworkStartup() != 0) return false;
  using Rule = HostDelivery::AtCleanUp;
  // The creation order differs from the slot order: slot 5 comes last.
  email_ = std::make_unique<CNet_Email>(delivery_.SinkFor(Rule::Report));
  third_ = std::make_unique<CNet_Third>(delivery_.SinkFor(Rule::Report));
  pay_ = std::make_unique<CNet_Pay>(delivery_.SinkFor(Rule::Report));
  pollLogin_ = std::make_unique<CNet_PollLogin>(delivery_.SinkFor(Rule::Silent));
  userInfo_ = std::make_unique<CNet_UserInfo>(delivery_.SinkFor(Rule::Silent));
  officeUserInfo_ = std::make_unique<CNet_OfficeUserInfo>(delivery_.SinkFor(Rule::Silent));
  feedback_ = std::make_unique<CNet_Feedback>(delivery_.SinkFor(Rule::Report));
  feedback_->StartRewardFetch();
  return true;
}

void CNet_Manager::StopStartingOperations() {
  // Which running operations still report is settled here, once.
  delivery_.BeginCleanUp();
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
  curl_global_cleanup();
  platform::NetworkCleanup();
}

}  // namespace orvu
