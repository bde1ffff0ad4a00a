// CNet_Feedback: feedback submission and the reward list.
#ifndef ORVU_WORKERS_FEEDBACK_WORKER_H
#define ORVU_WORKERS_FEEDBACK_WORKER_H

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "codec/text_convert.h"
#include "net/transport.h"
#include "platform/platform.h"
#include "workers/feedback_accessory.h"
#include "workers/operation_queue.h"
#include "workers/outcome.h"

namespace orvu {

// One submission: the files named since the last one and the two texts.
struct FeedbackSubmission {
  std::vector<AccessoryRecord> accessories;
  WideString feedback;
  WideString contact;

  // The uploads, one per file or one without a file; a file that cannot be
  // read ends the submission there.
  void Upload(const Transport& transport) const;
};

class CNet_Feedback {
 public:
  // lParam stages of WM_NETSDK_FEEDBACK.
  static constexpr std::intptr_t kSubmitStarted = 0;
  static constexpr std::intptr_t kSubmitEnded = 1;
  static constexpr std::intptr_t kRewardsFetched = 2;
  // The pause between the last upload and the end message.
  static constexpr std::chrono::milliseconds kEndPause{2000};

  explicit CNet_Feedback(OutcomeSink deliver) : deliver_(std::move(deliver)) {}
  // Drops a submission still waiting, waits for the running one and for
  // the reward fetch.
  ~CNet_Feedback();
  CNet_Feedback(const CNet_Feedback&) = delete;
  CNet_Feedback& operator=(const CNet_Feedback&) = delete;

  // Names a file for the next submission, unless its path is listed already.
  void AddAccessory(const WideString& path, bool kind, std::uint32_t number);
  // Takes the files named so far and the two texts; the submission runs on
  // the worker's thread after any that was submitted before it.
  void Submit(WideString feedback, WideString contact);
  // The clean-up has begun: drops a submission still waiting; the running
  // one and the reward fetch go on and report.
  void StopStartingOperations() { submissions_.Stop(); }

  // Starts fetching the reward list at once (the last start-up step).
  void StartRewardFetch();

 private:
  // A WM_NETSDK_FEEDBACK stage; wParam is an empty text that lives as long
  // as the library.
  static Outcome Stage(std::intptr_t stage);
  Outcomes FetchRewards();

  const OutcomeSink deliver_;
  Transport transport_;
  std::mutex accessoriesLock_;
  std::vector<AccessoryRecord> accessories_;  // named since the last submission
  OperationQueue submissions_;
  platform::Thread rewardFetch_;
};

}  // namespace orvu

#endif
