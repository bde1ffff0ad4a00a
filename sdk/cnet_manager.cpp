#include "sdk/cnet_manager.h"

#include "platform/test_control.h"

namespace orvu {

bool CNet_Manager::StartUp() {
  if (!network_.Started()) return false;
  groups_ = std::make_unique<ManagerGroups>(delivery_, ends_);
  groups_->feedback.StartRewardFetch();
  return true;
}

void CNet_Manager::StopStartingOperations() {
  // The host hears nothing more: its window's thread may be the one
  // blocked in the clean-up.
  delivery_.BeginCleanUp();
  // Every group at once: what waits is dropped, reads end now, the writes
  // under way share one grace, and none starts anything more.
  ends_.BeginCleanUp(TransferEnd::Clock::now() + platform::Scaled(kWriteGrace));
}

CNet_Manager::~CNet_Manager() {
  // What waits is dropped, what runs ends now or within the grace (already
  // under way when NetSDK_CleanUp has begun it), and the host hears
  // nothing more.
  StopStartingOperations();
  // Slot order; each waits for the threads of its group.
  ends_.Close();
  groups_.reset();
}

}  // namespace orvu
