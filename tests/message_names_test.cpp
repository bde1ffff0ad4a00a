// The names of the notification messages: one table in the public header,
// which the library's log and the hosts read. Each number the header's
// enumeration gives a sent message has that message's name; the reserved
// ones have none, and the log calls them "reserved".
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "orvumember/netsdk.h"
#include "sdk/message_log.h"

namespace {

struct Enumerator {
  std::string name;
  std::uint32_t number = 0;
};

std::vector<Enumerator> MessageEnumerators() {
  std::ifstream in(ORVU_TEST_PUBLIC_HEADER);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string header = text.str();
  const std::regex enumerator("\\b(WM_NETSDK_\\w+) = (\\d+),");
  std::vector<Enumerator> found;
  for (std::sregex_iterator it(header.begin(), header.end(), enumerator), end; it != end; ++it) {
    found.push_back({(*it)[1].str(), static_cast<std::uint32_t>(std::stoul((*it)[2].str()))});
  }
  return found;
}

TEST(MessageNamesTest, EveryMessageOfTheHeaderHasItsNameInTheHeaderAndTheLog) {
  const std::vector<Enumerator> enumerators = MessageEnumerators();
  ASSERT_EQ(enumerators.size(), 16u);
  for (const Enumerator& e : enumerators) {
    SCOPED_TRACE(e.name);
    const bool reserved = e.name.find("RESERVED") != std::string::npos;
    const char* name = NetSdkMessageName(e.number);
    if (reserved) {
      EXPECT_EQ(name, nullptr);
      EXPECT_STREQ(orvu::MessageName(e.number).c_str(), "reserved");
    } else {
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(name, e.name);
      EXPECT_EQ(orvu::MessageName(e.number).c_str(), e.name);
    }
  }
}

TEST(MessageNamesTest, NumbersOutsideTheRangeHaveNone) {
  for (std::uint32_t number : {0u, WM_NETSDK_FAILED - 1u, WM_NETSDK_OFFICEUSERINFO + 1u}) {
    EXPECT_EQ(NetSdkMessageName(number), nullptr) << number;
    EXPECT_STREQ(orvu::MessageName(number).c_str(), "unknown") << number;
  }
}

}  // namespace
