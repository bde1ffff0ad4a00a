// CNet_Feedback: feedback submission and the reward list.
#ifndef ORVU_WORKERS_NET_FEEDBACK_H
#define ORVU_WORKERS_NET_FEEDBACK_H

#include <chrono>
#include <string>
#include <vector>

#include "codec/text_convert.h"
#include "net/curl_wrapper.h"
#include "platform/platform.h"
#include "sdk/notify.h"
#include "workers/feedback_accessory.h"
#include "workers/operation_queue.h"

namespace orvu {

class CNet_Feedback : public CCurlWrapper {
 public:
  // lParam stages of 34578.
  static constexpr std::intptr_t kSubmitStarted = 0;
  static constexpr std::intptr_t kSubmitEnded = 1;
  static constexpr std::intptr_t kRewardsFetched = 2;
  // The pause between the last upload and the end message.
  static constexpr std::chrono::milliseconds kEndPause{2000};

  CNet_Feedback() = default;
  // Drops a submission still waiting, waits for the running one and for
  // the reward fetch.
  ~CNet_Feedback() override;

  void SetProgressNotifier(Notifier progress) { progress_ = progress; }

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
  struct Submission {
    std::vector<AccessoryRecord> accessories;
    WideString feedback;
    WideString contact;
  };

  // wParam of every 34578: an empty text that lives as long as the library.
  static std::intptr_t EmptyTextPayload();
  void SubmitThread(const Submission& submission);
  void SubmitAll(const Submission& submission);
  void RewardFetchThread();
  static std::string BuildRewardQuery();
  static std::size_t AppendRewardPiece(char* data, std::size_t size, std::size_t count,
                                       void* worker);
  static std::size_t DiscardAnswer(char* data, std::size_t size, std::size_t count, void* worker);

  platform::CriticalSection accessoriesLock_;
  std::vector<AccessoryRecord> accessories_;  // named since the last submission
  std::string rewardAnswer_;                  // written only by the reward fetch
  Notifier progress_ = nullptr;               // 34578
  OperationQueue submissions_;
  platform::Thread rewardFetch_;
};

}  // namespace orvu

#endif
