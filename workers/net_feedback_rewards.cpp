// The reward fetch of CNet_Feedback, started once by the manager.
#include "codec/crypto.h"
#include "codec/request_params.h"
#include "data/reward_list.h"
#include "data/reward_store.h"
#include "net/service_endpoints.h"
#include "workers/net_feedback.h"

namespace orvu {

void CNet_Feedback::StartRewardFetch() {
  rewardFetch_ = platform::Thread([this] { RewardFetchThread(); });
}

void CNet_Feedback::RewardFetchThread() {
  rewardAnswer_.clear();
  const std::string query = BuildRewardQuery();
  const std::int16_t result = HttpGet(
      this, &AppendRewardPiece, CurrentEndpoints().payBase + "getRewardVipInfo?paraInfo=", query);
  // A failed transfer (a connection dropped or timed out mid-answer
  // included) or a short answer leaves the list as it was; any longer
  // answer replaces it, even with nothing.
  if (result == 0 && rewardAnswer_.size() > 3) StoreRewardAnswer(ReadRewardList(rewardAnswer_));
  Notify(progress_, kRewardsFetched, EmptyTextPayload());
}

std::string CNet_Feedback::BuildRewardQuery() {
  std::string text;
  AppendField(text, "time", LocalTimeText());
  text += SignParams(text, SigningKey::Request);
  EncryptParams(text, GetModulusText());
  return text;
}

std::size_t CNet_Feedback::AppendRewardPiece(char* data, std::size_t size, std::size_t count,
                                             void* worker) {
  static_cast<CNet_Feedback*>(worker)->rewardAnswer_.append(data, size * count);
  return size * count;
}

}  // namespace orvu
