// CNet_Feedback: feedback submission and the reward list.
#ifndef ORVU_WORKERS_NET_FEEDBACK_H
#define ORVU_WORKERS_NET_FEEDBACK_H

#include "net/curl_wrapper.h"
#include "sdk/notify.h"

namespace orvu {

class CNet_Feedback : public CCurlWrapper {
 public:
  CNet_Feedback() = default;
  ~CNet_Feedback() override = default;
  void SetProgressNotifier(Notifier progress) { progress_ = progress; }
  // Starts fetching the reward list at once (the last start-up step).
  void StartRewardFetch() {}

 private:
  Notifier progress_ = nullptr;  // 34578
};

}  // namespace orvu

#endif
