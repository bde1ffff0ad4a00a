#include "data/reward_list.h"

#include "data/json_tree.h"

namespace orvu {
namespace {

const NetChar kItemSeparator[] = NETSDK_TEXT("<?>");

// A member that is not a string still occupies its place in the item.
WideString RewardItem(const cJSON& element) {
  WideString item;
  if (!cJSON_IsObject(&element)) return item;
  for (const cJSON* member = element.child; member != nullptr; member = member->next) {
    if (!HasName(*member, "userNickname") && !HasName(*member, "vipMeal")) continue;
    const char* text = StringValue(*member);
    item += Utf8ToWide(text != nullptr ? text : "0");
    item += kItemSeparator;
  }
  return item;
}

}  // namespace

RewardAnswer ReadRewardList(const std::string& answer) {
  RewardAnswer result;
  const JsonTree root = ParseJson(answer);
  if (!root) return result;
  for (const cJSON* member = root->child; member != nullptr; member = member->next) {
    if (HasName(*member, "vipcount")) {
      result.count = IntegerValue(*member);
    } else if (HasName(*member, "vipinfo")) {
      // The elements of an array, or the members of an object; a scalar has none.
      for (const cJSON* element = member->child; element != nullptr; element = element->next) {
        result.items.push_back(RewardItem(*element));
      }
    }
  }
  return result;
}

}  // namespace orvu
