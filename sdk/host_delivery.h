// The one way from the workers to the host window. Every outcome of every
// operation is sent here, and here the clean-up rule is applied: once
// NetSDK_CleanUp has begun, the host hears nothing more. Its window's
// thread may be the one blocked in the clean-up, where a send would wait
// until the window counts as hung.
#ifndef ORVU_SDK_HOST_DELIVERY_H
#define ORVU_SDK_HOST_DELIVERY_H

#include <condition_variable>
#include <memory>
#include <mutex>

#include "orvumember/netsdk.h"
#include "workers/outcome.h"

namespace orvu {

// The title that NetSDK_Init stored (the host's own text), or null.
void SetHostWindowTitle(const NetChar* title);
const NetChar* HostWindowTitle();

// Sends one outcome to the window named by the host's title and waits
// until the host has handled it. False when it was not delivered (no
// title, no such window, a hung window). WM_NETSDK_LOGGED_OUT forgets the
// current user whether or not the host hears of it.
bool SendToHost(const Outcome& outcome);
// The same for an outcome whose text must outlive a send that gave up:
// the platform keeps it while the host's procedure may still read it.
bool SendToHost(std::shared_ptr<const Outcome> outcome);

class HostDelivery {
 public:
  HostDelivery() = default;
  HostDelivery(const HostDelivery&) = delete;
  HostDelivery& operator=(const HostDelivery&) = delete;

  // The sink of one worker. It keeps the text of the worker's last outcome
  // until the next one has been delivered, and drops every outcome once
  // the clean-up has begun; it must not outlive this object.
  OutcomeSink SinkFor();
  // From now on every outcome is dropped. Returns once no send of another
  // thread is under way, so that the host hears nothing after this: each
  // send is checked and counted in one step with it. (A send on this
  // thread, whose window procedure may be what called the clean-up, cannot
  // be waited for.)
  void BeginCleanUp();

 private:
  class CountedSend;  // one outcome's way, counted from the check to its end

  std::mutex lock_;  // the two fields below
  std::condition_variable sendEnded_;
  bool cleaningUp_ = false;
  int sending_ = 0;  // sends that passed the check and have not ended
};

}  // namespace orvu

#endif
