#include "workers/cnet_feedback.h"

#include <algorithm>
#include <memory>

#include "net/service_endpoints.h"
#include "codec/wide_string.h"
#include "platform/test_control.h"
#include "platform/threads.h"

namespace orvu {

Outcome FeedbackStage(std::intptr_t stage) {
  static constexpr NetChar kEmptyText[] = NETSDK_TEXT("");
  return Outcome::Values(WM_NETSDK_FEEDBACK, reinterpret_cast<std::uintptr_t>(kEmptyText), stage);
}

void CNet_Feedback::AddAccessory(const WideString& path, bool kind, std::uint32_t number) {
  std::lock_guard guard(accessoriesLock_);
  const bool listed = std::any_of(accessories_.begin(), accessories_.end(),
                                  [&](const AccessoryRecord& record) { return record.path == path; });
  if (listed) return;
  AccessoryRecord record = MakeAccessory(path, kind);
  record.number = number;
  accessories_.push_back(std::move(record));
}

void CNet_Feedback::Submit(WideString feedback, WideString contact) {
  auto submission = std::make_shared<FeedbackSubmission>();
  {
    std::lock_guard guard(accessoriesLock_);
    submission->accessories.swap(accessories_);
  }
  submission->feedback = std::move(feedback);
  submission->contact = std::move(contact);
  // The start is the host's to hear before the uploads begin. A submission
  // without a thread reports as one whose uploads all failed: its start
  // and its end, without keeping the caller for the pause.
  submissions_.Post({"feedback",
                     [submission](Transport& transport) {
                       submission->Upload(transport);
                       // The clean-up cuts the pause short; the host hears nothing then.
                       transport.PauseUnlessEnded(platform::Scaled(kEndPause));
                       return Outcomes{FeedbackStage(kSubmitEnded)};
                     },
                     [] { return Outcomes{FeedbackStage(kSubmitStarted), FeedbackStage(kSubmitEnded)}; },
                     {FeedbackStage(kSubmitStarted)}});
}

void FeedbackSubmission::Upload(const Transport& transport) const {
  const std::string address = CurrentEndpoints().payBase + "userfeedback";
  // The answers are not read: the host hears only that the submission ended.
  if (accessories.empty()) {
    transport.PostForm(address, BuildFeedbackForm(nullptr, contact, feedback), {}, std::string());
    return;
  }
  for (const AccessoryRecord& record : accessories) {
    const std::optional<AccessoryData> data = ReadAccessoryData(record);
    if (!data) return;
    transport.PostForm(address, BuildFeedbackForm(&record, contact, feedback), data->View(),
                       WideToUtf8(record.fileName));
  }
}

}  // namespace orvu
