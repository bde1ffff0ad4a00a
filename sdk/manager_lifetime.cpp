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

// Once no export uses it.
void Destroy(CNet_Manager* manager) {
  std::unique_ptr<CNet_Manager>(manager).reset();
}

}  // namespace

CNet_Manager* ManagerPointer() {
  Lifetime& lifetime = TheLifetime();
  std::lock_guard guard(lifetime.lock);
  return lifetime.instance;
}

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
  Destroy(manager);
  // No thread of the library sends any more.
  platform::ReleaseAbandonedPayloads();
  diag::CloseLog();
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
  for (CNet_Manager* manager : destroyed) Destroy(manager);
}

}  // namespace orvu
