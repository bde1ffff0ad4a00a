// The reward fetch of CNet_Feedback, started once by the manager.
#include <system_error>

#include "codec/crypto.h"
#include "diag/operation_scope.h"
#include "workers/request_fields.h"
#include "data/decimal_answer.h"
#include "data/reward_list.h"
#include "data/reward_store.h"
#include "net/service_endpoints.h"
#include "workers/feedback_worker.h"

namespace orvu {
namespace {

std::string RewardQuery() {
  std::string text;
  AppendField(text, "time", LocalTimeText());
  text += SignParams(text, SigningKey::Request);
  EncryptParams(text, GetModulusText());
  return text;
}

}  // namespace

void CNet_Feedback::StartRewardFetch() {
  try {
    rewardFetch_ = platform::Thread([this] {
      const diag::OperationScope operation("rewards");
      deliver_(FetchRewards());
    });
  } catch (const std::system_error&) {
    // As a failed transfer: the list stays as it was.
    deliver_({Stage(kRewardsFetched)});
  }
}

Outcomes CNet_Feedback::FetchRewards() {
  const Answer answer =
      transport_.GetAnyStatus(CurrentEndpoints().payBase + "getRewardVipInfo?paraInfo=" + RewardQuery());
  // A failed transfer (a connection dropped or timed out mid-answer
  // included) or a short answer leaves the list as it was; any longer
  // answer replaces it, even with nothing.
  if (answer.result == TransferResult::Ok && answer.body.size() > kShortRewardAnswerBytes) {
    StoreRewardAnswer(ReadRewardList(answer.body));
  }
  return {Stage(kRewardsFetched)};
}

}  // namespace orvu
