// Feedback and reward exports.
#include <algorithm>
#include <optional>

#include "codec/text_convert.h"
#include "data/reward_store.h"
#include "data/split.h"
#include "orvumember/netsdk.h"
#include "sdk/export_boundary.h"
#include "sdk/manager_lease.h"

namespace {

constexpr NetChar kFieldSeparator[] = NETSDK_TEXT("<?>");

// Copies as much of `text` as the host's buffer holds, never splitting a
// surrogate pair, and terminates it.
void CopyCut(const orvu::WideString& text, NetChar* buffer) {
  // One unit is reserved for the terminator, so the write below ends inside the capacity even when
  // the text is cut.
  std::size_t length = std::min<std::size_t>(text.size(), NETSDK_AWARD_TEXT_CAPACITY - 1);
  // Only a cut text can lose half a pair: if the last unit kept is a high surrogate such as
  // 0xD83D, its low half was cut off, so it goes too.
  if (length < text.size() && length > 0 && text[length - 1] >= 0xD800 &&
      text[length - 1] <= 0xDBFF) {
    --length;
  }
  std::copy_n(text.data(), length, buffer);
  buffer[length] = 0;
}

}  // namespace

NETSDK_API void NetSDK_FB_AddAccessory(const NetChar* path, bool kind, unsigned int number) {
  orvu::AtExportBoundary([&] {
    if (const orvu::ManagerLease manager; manager) {
      manager->Groups().feedback.AddAccessory(orvu::WideFromExport(path), kind, number);
    }
  });
}

NETSDK_API void NetSDK_FB_Submit(const NetChar* text, const NetChar* contact) {
  orvu::AtExportBoundary([&] {
    if (const orvu::ManagerLease manager; manager) {
      manager->Groups().feedback.Submit(orvu::WideFromExport(text), orvu::WideFromExport(contact));
    }
  });
}

NETSDK_API int NetSDK_FB_AwardSize(int& count) {
  return orvu::AtExportBoundary(0, [&] {
    // A local takes the number first, so if the call throws, the host's count keeps its old value
    // and 0 is returned.
    std::int32_t reported = 0;
    const std::size_t items = orvu::RewardSizes(reported);
    count = reported;
    return static_cast<int>(items);
  });
}

NETSDK_API void NetSDK_FB_GetAwardItem(unsigned int index, NetChar* const first,
                                       NetChar* const second) {
  orvu::AtExportBoundary([&] {
    const std::optional<orvu::WideString> item = orvu::RewardItemAt(index);
    // With no such item, or either buffer null, neither buffer is touched.
    if (!item || first == nullptr || second == nullptr) return;
    // Both texts start out empty, so an item with fewer than two fields leaves no stale text
    // behind.
    std::fill_n(first, 4, NetChar{0});
    std::fill_n(second, 4, NetChar{0});
    // The item already ends with its separator, so no separator is appended.
    using View = std::basic_string_view<NetChar>;
    // "A<?>B<?>" gives the pieces A and B.
    const auto pieces = orvu::Split(View(*item), View(kFieldSeparator));
    if (pieces.size() < 2) return;
    CopyCut(pieces[0], first);
    CopyCut(pieces[1], second);
  });
}
