/*
 * Keeps the last reward answer in one process-wide store, which the fetch writes and the readers
 * copy from under its mutex.
 */
#include "data/reward_store.h"

#include <mutex>
#include <vector>

#include "codec/wide_string.h"

namespace orvu {
namespace {

struct RewardStore {
  std::mutex lock;
  std::vector<WideString> items;
  std::int32_t count = 0;
};

RewardStore& Store() {
  // Never deleted, so threads still running during exit find a live mutex and list.
  static RewardStore* store = new RewardStore;
  return *store;
}

}  // namespace

void StoreRewardAnswer(RewardAnswer answer) {
  RewardStore& store = Store();
  std::lock_guard guard(store.lock);
  store.items = std::move(answer.items);
  if (answer.count) store.count = *answer.count;
}

std::size_t RewardSizes(std::int32_t& count) {
  RewardStore& store = Store();
  std::lock_guard guard(store.lock);
  count = store.count;
  return store.items.size();
}

std::optional<WideString> RewardItemAt(std::size_t index) {
  RewardStore& store = Store();
  std::lock_guard guard(store.lock);
  // Checked under the same lock as the copy, since a new answer may shorten the list.
  if (index >= store.items.size()) return std::nullopt;
  return store.items[index];
}

}  // namespace orvu
