// The library-wide reward list and reward count: replaced by the reward
// fetch, read by the reward exports, kept across NetSDK_CleanUp. Every
// access takes one lock, so a reader never meets a list being replaced.
#ifndef ORVU_DATA_REWARD_STORE_H
#define ORVU_DATA_REWARD_STORE_H

#include <cstddef>
#include <cstdint>
#include <optional>

#include "data/reward_list.h"

namespace orvu {

// Replaces the list; the count only when the answer carried one.
void StoreRewardAnswer(RewardAnswer answer);
// The number of items; `count` receives the count the service reported.
std::size_t RewardSizes(std::int32_t& count);
// A copy of one item, or nullopt past the end.
std::optional<WideString> RewardItemAt(std::size_t index);

}  // namespace orvu

#endif
