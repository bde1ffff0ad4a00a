// The reward fetch of CNet_Feedback, started once by the manager.
#include "codec/crypto.h"
#include "data/decimal_answer.h"
#include "data/reward_list.h"
#include "data/reward_store.h"
#include "net/service_endpoints.h"
#include "workers/cnet_feedback.h"
#include "workers/request_query.h"

namespace orvu {
namespace {

// A form that is not whole goes as it is: the service then answers with
// too little to replace the list.
std::string RewardQuery() {
  return RequestQuery()
      .Field("time", LocalTimeText())
      .Encrypted(SigningKey::Request, GetModulusText())
      .text;
}

Outcomes FetchRewards(Transport& transport) {
  const Answer answer =
      transport.GetAnyStatus(CurrentEndpoints().payBase + "getRewardVipInfo?paraInfo=" + RewardQuery());
  // A failed transfer (a connection dropped or timed out mid-answer
  // included) or a short answer leaves the list as it was; any longer
  // answer replaces it, even with nothing.
  if (answer.result == TransferResult::Ok && answer.body.size() > kShortRewardAnswerBytes) {
    StoreRewardAnswer(ReadRewardList(answer.body));
  }
  return {FeedbackStage(CNet_Feedback::kRewardsFetched)};
}

}  // namespace

void CNet_Feedback::StartRewardFetch() {
  // Without a thread it ends as a failed transfer: the list stays as it was.
  rewards_.Post({"rewards", FetchRewards,
                 [] { return Outcomes{FeedbackStage(kRewardsFetched)}; }});
}

}  // namespace orvu
