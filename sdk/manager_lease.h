// How the exports reach the one manager (sdk/manager_lifetime.cpp).
#ifndef ORVU_SDK_MANAGER_LEASE_H
#define ORVU_SDK_MANAGER_LEASE_H

#include "sdk/cnet_manager.h"

namespace orvu {

// The manager for the span of one export. While a lease lasts, the
// manager it holds is not destroyed: a clean-up on another thread waits
// for it. A lease taken once the clean-up has begun holds none, and the
// export is ignored as before NetSDK_Init. A clean-up called on a thread
// that holds a lease (from a window procedure that runs inside an export)
// leaves the rest of the clean-up to the last lease to end.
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
