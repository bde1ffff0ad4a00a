// The reward list fetched at start-up and read with the two reward exports.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "codec/text_convert.h"
#include "net/service_endpoints.h"
#include "orvumember/netsdk.h"
#include "tests/support/reference_services.h"
#include "tests/support/unresolvable.h"

namespace orvu {
namespace {

using testing::LibraryTest;
using testing::RewardEntry;
using testing::ScriptedAnswer;
using testing::Service;

constexpr std::size_t kCapacity = NETSDK_AWARD_TEXT_CAPACITY;

// Two host buffers of the documented capacity, with a guard area behind
// each and a recognisable content before the call.
struct AwardBuffers {
  std::vector<NetChar> first = Filled();
  std::vector<NetChar> second = Filled();

  static std::vector<NetChar> Filled() {
    std::vector<NetChar> buffer(kCapacity + 16, u'#');
    buffer[kCapacity - 1] = 0;
    return buffer;
  }
  void Get(unsigned index) { NetSDK_FB_GetAwardItem(index, first.data(), second.data()); }
  std::u16string First() const { return first.data(); }
  std::u16string Second() const { return second.data(); }
  bool GuardsIntact() const {
    for (std::size_t i = kCapacity; i < first.size(); ++i) {
      if (first[i] != u'#' || second[i] != u'#') return false;
    }
    return true;
  }
};

class RewardsTest : public LibraryTest {
 protected:
  void SetUp() override {
    initLibrary_ = false;
    LibraryTest::SetUp();
  }
  // NetSDK_Init and the end of its reward fetch.
  void StartLibrary() {
    InitLibrary();
    ASSERT_TRUE(SettleStartup());
  }
  static std::pair<int, int> Sizes() {
    int count = -7;
    const int items = NetSDK_FB_AwardSize(count);
    return {items, count};
  }
};

TEST_F(RewardsTest, TheServicesListIsReadByIndex) {
  Services().SetRewards(5, {RewardEntry{"A", "M1"}, RewardEntry{"B", "M2"}});
  InitLibrary();
  const auto fetched = Services().WaitForRequestsTo(Service::Pay, "getRewardVipInfo", 1);
  ASSERT_EQ(fetched.size(), 1u);
  EXPECT_TRUE(fetched[0].SignatureAccepted());
  ASSERT_EQ(fetched[0].fields.size(), 2u);
  EXPECT_EQ(fetched[0].fields[0].name, "time");
  EXPECT_TRUE(std::regex_match(fetched[0].fields[0].value,
                               std::regex(R"([0-9]{4}-[1-9][0-9]?-[1-9][0-9]?( [0-9]{1,2}(:[0-9]{1,2}){2}))")))
      << fetched[0].fields[0].value;
  ASSERT_TRUE(SettleStartup());

  EXPECT_EQ(Sizes(), std::make_pair(2, 5));
  AwardBuffers buffers;
  buffers.Get(1);
  EXPECT_EQ(buffers.First(), u"B");
  EXPECT_EQ(buffers.Second(), u"M2");
  buffers.Get(0);
  EXPECT_EQ(buffers.First(), u"A");
  EXPECT_EQ(buffers.Second(), u"M1");

  AwardBuffers untouched;
  untouched.Get(2);  // past the end: neither buffer changes
  EXPECT_EQ(untouched.first, AwardBuffers::Filled());
  EXPECT_EQ(untouched.second, AwardBuffers::Filled());
}

TEST_F(RewardsTest, ItemsFollowTheElementsAndFitTheHostsBuffers) {
  // A nickname one unit too long whose last character is a surrogate pair
  // straddling the cut: the whole pair goes.
  const std::u16string longName = std::u16string(kCapacity - 2, u'n') + u"\U0001F600";
  const std::string body =
      "{\"vipinfo\":[{\"vipMeal\":\"Year\"},{\"vipMeal\":\"Month\",\"userNickname\":\"Li\"},"
      "{\"userNickname\":\"" + WideToUtf8(WideString(longName)) + "\",\"vipMeal\":\"" +
      std::string(kCapacity + 40, 'm') + "\"}],\"vipcount\":3}";
  Services().Script(Service::Pay, "getRewardVipInfo", ScriptedAnswer::Body(body));
  StartLibrary();
  EXPECT_EQ(Sizes(), std::make_pair(3, 3));

  AwardBuffers buffers;
  buffers.Get(0);  // only "vipMeal": one field, both buffers empty
  EXPECT_EQ(buffers.First(), u"");
  EXPECT_EQ(buffers.Second(), u"");
  buffers.Get(1);  // the element's own member order
  EXPECT_EQ(buffers.First(), u"Month");
  EXPECT_EQ(buffers.Second(), u"Li");
  buffers.Get(2);
  EXPECT_EQ(buffers.First(), longName.substr(0, kCapacity - 2));
  EXPECT_EQ(buffers.Second(), std::u16string(kCapacity - 1, u'm'));
  EXPECT_TRUE(buffers.GuardsIntact());
}

TEST_F(RewardsTest, ShortAnswersKeepTheListAndLongerOnesReplaceIt) {
  Services().SetRewards(4, {RewardEntry{"A", "M1"}});
  StartLibrary();
  ASSERT_EQ(Sizes(), std::make_pair(1, 4));

  struct Case {
    ScriptedAnswer answer;
    std::pair<int, int> sizes;
  };
  // The list and the count are the library's: they outlive NetSDK_CleanUp.
  const std::vector<Case> cases = {
      {ScriptedAnswer::Body("abc"), {1, 4}},
      {ScriptedAnswer::Body("err", 500), {1, 4}},  // an error status with a short body
      {ScriptedAnswer::Body("<html>error</html>", 500), {0, 4}},  // not JSON: empty list
  };
  for (const Case& c : cases) {
    NetSDK_CleanUp();
    Services().Script(Service::Pay, "getRewardVipInfo", c.answer, 1);
    StartLibrary();
    EXPECT_EQ(Sizes(), c.sizes);
  }
}

TEST_F(RewardsTest, UnresolvablePayHostStillAnnouncesTheEnd) {
  ServiceEndpoints endpoints = Services().Endpoints();
  endpoints.payBase = std::string("http://") + testing::kUnresolvableHost + "/pay/";
  OverrideEndpointsForTesting(endpoints);
  InitLibrary();
  const auto messages = Host().WaitForMessages(1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].number, WM_NETSDK_FEEDBACK);
  EXPECT_EQ(messages[0].lParam, 2);
  EXPECT_TRUE(messages[0].hasText && messages[0].text.empty());
  EXPECT_EQ(Sizes(), std::make_pair(0, 0));
  // No failure message for the reward fetch.
  EXPECT_EQ(Host().Messages().size(), 1u);
}

}  // namespace
}  // namespace orvu
