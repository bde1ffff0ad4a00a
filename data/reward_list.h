// Reads the pay service's reward answer ("vipcount", "vipinfo").
#ifndef ORVU_DATA_REWARD_LIST_H
#define ORVU_DATA_REWARD_LIST_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/text_convert.h"

namespace orvu {

struct RewardAnswer {
  // One text per element of "vipinfo", in order: the element's
  // "userNickname" and "vipMeal" texts in the element's own member order,
  // each followed by "<?>". Empty when the answer is not JSON.
  std::vector<WideString> items;
  // The reward count the service reports (the last "vipcount"); absent when
  // the answer has none, so that the count kept so far stays as it was.
  std::optional<std::int32_t> count;
};

// `answer` is the body as received (UTF-8). The texts reach UTF-16 without
// passing through the ANSI code page.
RewardAnswer ReadRewardList(const std::string& answer);

}  // namespace orvu

#endif
