// The one manager's lifetime: start-ups and clean-ups one at a time, and
// the leases through which the exports reach it.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "diag/log.h"
#include "diag/log_line.h"
#include "platform/host_windows.h"
#include "sdk/manager_lease.h"
#include "workers/request_fields.h"

namespace orvu {
namespace {

struct Lifetime {
  // One start-up or clean-up at a time. Recursive: a window procedure that
  // runs inside NetSDK_Init (a message delivered on the calling thread)
  // may call NetSDK_CleanUp.
  std::recursive_mutex startStop;

  std::mutex lock;  // the fields below
  std::condition_variable released;
  CNet_Manager* instance = nullptr;  // what a new lease gets
  int leases = 0;
  // Cleaned up while their clean-up's own thread held a lease: the last
  // lease to end destroys them.
  std::vector<CNet_Manager*> leftToLastLease;
};

// Never destroyed, so that no exit handler takes it from the library's
// threads (a host may leave main without NetSDK_CleanUp).
Lifetime& TheLifetime() {
  static Lifetime* const lifetime = new Lifetime;
  return *lifetime;
}

thread_local int t_leasesHere = 0;

}  // namespace

CNet_Manager* ManagerPointer() {
  Lifetime& lifetime = TheLifetime();
  std::lock_guard guard(lifetime.lock);
  return lifetime.instance;
}

namespace {

// The end of every clean-up, on whichever thread it comes to: the clean-up's
// own or the last lease's. Once no export uses the manager it is destroyed;
// then, unless a later start-up has made a manager of its own, no thread of
// the library sends any more, so the payloads that sends which gave up
// left behind are let go and the log closes.
void FinishCleanUp(CNet_Manager* manager) {
  Lifetime& lifetime = TheLifetime();
  std::lock_guard startStop(lifetime.startStop);
  std::unique_ptr<CNet_Manager>(manager).reset();
  if (ManagerPointer() != nullptr) return;
  platform::ReleaseAbandonedPayloads();
  diag::CloseLog();
}

}  // namespace

CNet_Manager* CNet_Manager::CreateInstance() {
  Lifetime& lifetime = TheLifetime();
  std::lock_guard startStop(lifetime.startStop);
  if (CNet_Manager* existing = ManagerPointer()) return existing;
  // The log's settings are read once per start-up, before anything logs.
  diag::ConfigureLogFromEnvironment(RequestFieldNames());
  std::unique_ptr<CNet_Manager> manager(new CNet_Manager());
  if (!manager->StartUp()) return nullptr;  // the reset runs the clean-up sequence
  std::lock_guard guard(lifetime.lock);
  lifetime.instance = manager.release();
  return lifetime.instance;
}

void CNet_Manager::DestroyInstance() {
  Lifetime& lifetime = TheLifetime();
  std::lock_guard startStop(lifetime.startStop);
  CNet_Manager* manager = nullptr;
  {
    std::lock_guard guard(lifetime.lock);
    manager = std::exchange(lifetime.instance, nullptr);
  }
  if (manager == nullptr) return;
  diag::LogLine(diag::Level::Info, "clean-up");
  // From here on new leases hold nothing; what runs is ended.
  manager->StopStartingOperations();
  {
    std::unique_lock guard(lifetime.lock);
    if (t_leasesHere > 0) {
      lifetime.leftToLastLease.push_back(manager);
      return;
    }
    lifetime.released.wait(guard, [&] { return lifetime.leases == 0; });
  }
  FinishCleanUp(manager);
}

ManagerLease::ManagerLease() {
  Lifetime& lifetime = TheLifetime();
  std::lock_guard guard(lifetime.lock);
  manager_ = lifetime.instance;
  if (manager_ == nullptr) return;
  ++lifetime.leases;
  ++t_leasesHere;
}

ManagerLease::~ManagerLease() {
  if (manager_ == nullptr) return;
  Lifetime& lifetime = TheLifetime();
  std::vector<CNet_Manager*> destroyed;
  {
    std::lock_guard guard(lifetime.lock);
    --t_leasesHere;
    if (--lifetime.leases != 0) return;
    destroyed.swap(lifetime.leftToLastLease);
  }
  lifetime.released.notify_all();
  for (CNet_Manager* manager : destroyed) FinishCleanUp(manager);
}

}  // namespace orvu
