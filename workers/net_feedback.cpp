/*
 * Collects file records on the caller's side and hands them over, with the two texts, as one
 * submission that a queue runs in the background. A submission reports its start, uploads, pauses
 * and reports its end. Only the list of named files is shared between callers, under its lock; a
 * submission owns what it took.
 */
#include "workers/net_feedback.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "net/service_endpoints.h"

namespace orvu {

std::intptr_t CNet_Feedback::EmptyTextPayload() {
  static constexpr NetChar kEmptyText[] = NETSDK_TEXT("");
  return reinterpret_cast<std::intptr_t>(kEmptyText);
}

CNet_Feedback::~CNet_Feedback() {
  submissions_.Close();
  rewardFetch_.Join();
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
  auto submission = std::make_shared<Submission>();
  {
    std::lock_guard guard(accessoriesLock_);
    // The swap empties the shared list in the same step, so files named from now on belong to the
    // next submission.
    submission->accessories.swap(accessories_);
  }
  submission->feedback = std::move(feedback);
  submission->contact = std::move(contact);
  submissions_.Post([this, submission] { SubmitThread(*submission); });
}

void CNet_Feedback::SubmitThread(const Submission& submission) {
  Notify(progress_, kSubmitStarted, EmptyTextPayload());
  SubmitAll(submission);
  // The pause and the end message follow even when an unreadable file cut the uploads short.
  platform::SleepMs(static_cast<std::uint32_t>(platform::Scaled(kEndPause).count()));
  Notify(progress_, kSubmitEnded, EmptyTextPayload());
}

void CNet_Feedback::SubmitAll(const Submission& submission) {
  const std::string address = CurrentEndpoints().payBase + "userfeedback";
  // Without files one form still goes out, carrying just the texts. Otherwise each file gets its
  // own post with both texts repeated: three files make three posts.
  if (submission.accessories.empty()) {
    const std::string form = BuildFeedbackForm(nullptr, submission.contact, submission.feedback);
    HttpPostForm(this, address, form, {}, std::string(), &DiscardAnswer);
    return;
  }
  for (const AccessoryRecord& record : submission.accessories) {
    // A file that cannot be read ends the submission here.
    const std::optional<AccessoryData> data = ReadAccessoryData(record);
    if (!data) return;
    const std::string form = BuildFeedbackForm(&record, submission.contact, submission.feedback);
    HttpPostForm(this, address, form, data->View(), WideToUtf8(record.fileName), &DiscardAnswer);
  }
}

std::size_t CNet_Feedback::DiscardAnswer(char*, std::size_t size, std::size_t count, void*) {
  // libcurl takes any count other than the full one as a write error and aborts the transfer.
  return size * count;
}

}  // namespace orvu
