// The reward answer over any body, then through the reward exports into
// buffers of exactly the documented capacity: every item is empty or ends
// with "<?>", the exports never write past a buffer and always terminate.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "data/reward_list.h"
#include "data/reward_store.h"
#include "fuzz/fuzz_text.h"
#include "orvumember/netsdk.h"

namespace {

void ExpectItem(const orvu::WideString& item) {
  if (!item.empty() && !orvu::fuzz::EndsWith(item, u"<?>")) std::abort();
}

void ExpectTerminated(const NetChar* buffer) {
  for (std::size_t i = 0; i < NETSDK_AWARD_TEXT_CAPACITY; ++i) {
    if (buffer[i] == 0) return;
  }
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  body.shrink_to_fit();
  orvu::RewardAnswer answer = orvu::ReadRewardList(body);
  for (const orvu::WideString& item : answer.items) ExpectItem(item);
  const std::size_t items = answer.items.size();
  orvu::StoreRewardAnswer(std::move(answer));

  int count = 0;
  if (static_cast<std::size_t>(NetSDK_FB_AwardSize(count)) != items) std::abort();
  auto first = std::make_unique<NetChar[]>(NETSDK_AWARD_TEXT_CAPACITY);
  auto second = std::make_unique<NetChar[]>(NETSDK_AWARD_TEXT_CAPACITY);
  for (unsigned index = 0; index <= items; ++index) {
    first[0] = 0;
    second[0] = 0;
    NetSDK_FB_GetAwardItem(index, first.get(), second.get());
    ExpectTerminated(first.get());
    ExpectTerminated(second.get());
  }
  return 0;
}
