// CNet_Manager: starts the network stack and owns the operation groups
// (sdk/manager_groups.h), each given its sink of the host delivery.
#ifndef ORVU_SDK_CNET_MANAGER_H
#define ORVU_SDK_CNET_MANAGER_H

#include <chrono>
#include <memory>

#include "net/network_library.h"
#include "sdk/host_delivery.h"
#include "sdk/manager_groups.h"
#include "workers/group_ends.h"

namespace orvu {

class CNet_Manager {
 public:
  // Start-ups and clean-ups from any threads run one at a time.
  // The existing instance, or a new one after a successful start-up (the
  // diagnostic log's settings are read before it is built); null when the
  // start-up failed.
  static CNet_Manager* CreateInstance();
  // Takes the instance, if any, away from the exports, ends what it runs
  // and destroys it once no export uses it any more (see ManagerLease),
  // then lets go of what the host's window may have kept and closes the
  // diagnostic log, whichever thread ends it.
  static void DestroyInstance();

  ~CNet_Manager();
  CNet_Manager(const CNet_Manager&) = delete;
  CNet_Manager& operator=(const CNet_Manager&) = delete;

  // Every group; they exist for the manager's whole life.
  ManagerGroups& Groups() const { return *groups_; }

  // How long a write already under way (a registration, a password reset,
  // a sign-out, a verification-code request, a feedback upload) may go on
  // once the clean-up has begun, so that it is not lost on a working
  // network. Reads end at once.
  static constexpr std::chrono::milliseconds kWriteGrace{2000};

 private:
  CNet_Manager() = default;
  bool StartUp();
  void StopStartingOperations();

  NetworkLibrary network_;  // first: set up before any group, undone after all of them
  HostDelivery delivery_;   // outlives every group that sends through it
  GroupEnds ends_;          // every group's threads, in slot order
  std::unique_ptr<ManagerGroups> groups_;
};

}  // namespace orvu

#endif
