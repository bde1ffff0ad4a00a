// CNet_Feedback: feedback submission and the reward list.
#ifndef ORVU_WORKERS_CNET_FEEDBACK_H
#define ORVU_WORKERS_CNET_FEEDBACK_H

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "codec/text_convert.h"
#include "net/transport.h"
#include "workers/feedback_accessory.h"
#include "workers/worker.h"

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

  explicit CNet_Feedback(const GroupSetUp& setUp) : submissions_(setUp), rewards_(setUp) {}

  // Names a file for the next submission, unless its path is listed already.
  void AddAccessory(const WideString& path, bool kind, std::uint32_t number);
  // Takes the files named so far and the two texts; the submission runs on
  // the worker's thread after any that was submitted before it.
  void Submit(WideString feedback, WideString contact);
  // Starts fetching the reward list at once (the last start-up step), on a
  // worker of its own, beside the submissions.
  void StartRewardFetch();

 private:
  std::mutex accessoriesLock_;
  std::vector<AccessoryRecord> accessories_;  // named since the last submission
  // Last: ended first, before anything they use goes.
  Worker submissions_;
  Worker rewards_;
};

// A WM_NETSDK_FEEDBACK stage; wParam is an empty text that lives as long
// as the library.
Outcome FeedbackStage(std::intptr_t stage);

}  // namespace orvu

#endif
