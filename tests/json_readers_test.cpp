// The readers of the services' JSON answers: the reward list and the two
// membership records, and the short decimal answer.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "data/decimal_answer.h"
#include "data/membership_records.h"
#include "data/reward_list.h"
#include "platform/test_control.h"

namespace orvu {
namespace {

// Feeds literal answers to the readers and compares what comes back exactly. For the reward list
// and the membership records each table row becomes a named test of its own, so a new case needs
// only a new row, while the decimal answers share one test that loops over them. Malformed answers
// are ordinary rows: the expected result is an empty or zero value. The code page tests stand
// apart from the tables because they set a switch before reading and put it back to 0 afterwards.
struct RewardCase {
  const char* name;
  std::string answer;
  // One string for each element of vipinfo, with "<?>" after each value. An element without a
  // known member still gives an item, an empty one, so positions match the elements:
  // ["A",3,[...],{}] gives four empty strings.
  std::vector<std::u16string> items;
  // nullopt means that no vipcount was found at the top level, which differs from 0, the result
  // for a vipcount of the wrong kind such as "2". The count is independent of the items: a scalar
  // vipinfo beside "vipcount":1 gives 1 and no items.
  std::optional<std::int32_t> count;
};

class RewardListTest : public ::testing::TestWithParam<RewardCase> {};

TEST_P(RewardListTest, ReadsItemsAndCount) {
  const RewardCase& c = GetParam();
  const RewardAnswer read = ReadRewardList(c.answer);
  EXPECT_EQ(read.items, c.items);
  EXPECT_EQ(read.count, c.count);
}

// Repeated names are treated in two ways: a later vipcount replaces the earlier one (1, then 7,
// gives 7), but a second vipinfo adds its elements to the first. A nickname or meal that is a
// number or null becomes "0" whatever its value, so nickname 12 gives "0<?>".
const RewardCase kRewardCases[] = {
    {"TwoEntries",
     R"({"vipcount":2,"vipinfo":[{"userNickname":"A","vipMeal":"M1"},{"userNickname":"B","vipMeal":"M2"}]})",
     {u"A<?>M1<?>", u"B<?>M2<?>"},
     2},
    {"ItemFollowsTheElementsMemberOrder",
     R"({"vipinfo":[{"vipMeal":"Year","userNickname":"Li"}]})",
     {u"Year<?>Li<?>"},
     std::nullopt},
    {"CountIsTruncated", R"({"vipcount":2.9})", {}, 2},
    {"CountAsStringIsZero", R"({"vipcount":"2"})", {}, 0},
    {"CountTrueIsOne", R"({"vipcount":true})", {}, 1},
    {"CountAboveTheRangeIsClamped",
     R"({"vipcount":1e20})",
     {},
     std::numeric_limits<std::int32_t>::max()},
    {"CountBelowTheRangeIsClamped",
     R"({"vipcount":-4294967296})",
     {},
     std::numeric_limits<std::int32_t>::min()},
    {"LaterCountWins", R"({"vipcount":1,"vipcount":7})", {}, 7},
    {"NumberNicknameGivesZero",
     R"({"vipinfo":[{"userNickname":12,"vipMeal":"M"}]})",
     {u"0<?>M<?>"},
     std::nullopt},
    {"NullMealGivesZero",
     R"({"vipinfo":[{"userNickname":"N","vipMeal":null}]})",
     {u"N<?>0<?>"},
     std::nullopt},
    {"NamesAreCaseSensitive",
     R"({"VipCount":3,"vipinfo":[{"UserNickname":"A","vipmeal":"M","vipMeal":"Y"}],"VIPINFO":[{}]})",
     {u"Y<?>"},
     std::nullopt},
    {"UnknownMembersAddNothing",
     R"({"other":[{"userNickname":"X"}],"vipinfo":[{"id":5,"userNickname":"A","extra":{"vipMeal":"Z"}}]})",
     {u"A<?>"},
     std::nullopt},
    {"SecondVipinfoAppends",
     R"({"vipinfo":[{"userNickname":"A"}],"vipcount":2,"vipinfo":[{"userNickname":"B"}]})",
     {u"A<?>", u"B<?>"},
     2},
    {"NonObjectElementAndEmptyObjectGiveEmptyItems",
     R"({"vipinfo":["A",3,[{"userNickname":"X"}],{}]})",
     {u"", u"", u"", u""},
     std::nullopt},
    {"VipinfoObjectMembersAreElements",
     R"({"vipinfo":{"first":{"userNickname":"A","vipMeal":"M"},"second":7}})",
     {u"A<?>M<?>", u""},
     std::nullopt},
    {"ScalarVipinfoHasNoElements", R"({"vipinfo":"A","vipcount":1})", {}, 1},
    {"NotJson", "<html>502 Bad Gateway</html>", {}, std::nullopt},
    {"EmptyAnswer", "", {}, std::nullopt},
    {"ArrayRootMatchesNoName",
     R"([{"vipcount":3},{"vipinfo":[{"userNickname":"A"}]}])",
     {},
     std::nullopt},
    {"WhiteSpaceBeforeAndTextAfterTheValue",
     " \r\n\t{\"vipcount\":1,\"vipinfo\":[{\"userNickname\":\"A\"}]} trailing",
     {u"A<?>"},
     1},
    {"Utf8AndEscapesReachUtf16",
     "{\"vipinfo\":[{\"userNickname\":\"\xE6\x9D\x8E\\u738b\",\"vipMeal\":\"\\ud83d\\ude00\\n\"}]}",
     {u"\u674E\u738B<?>\U0001F600\n<?>"},
     std::nullopt},
};

// The row's name becomes part of the test's name, so it must be unique in the table and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, RewardListTest, ::testing::ValuesIn(kRewardCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(RewardListCodePageTest, TextsDoNotPassThroughTheAnsiCodePage) {
  // 1252 has no CJK characters: a detour through it would give "?".
  platform::SetTestSwitch(platform::TestSwitch::AnsiCodePage, 1252);
  const RewardAnswer read =
      ReadRewardList("{\"vipinfo\":[{\"userNickname\":\"\xE6\x9D\x8E\",\"vipMeal\":\"Jahr\"}]}");
  // Put back before the assertions, because a failing ASSERT_EQ leaves the test at once and would
  // keep page 1252 set for the tests after it.
  platform::SetTestSwitch(platform::TestSwitch::AnsiCodePage, 0);
  // Must stop the test on failure, as items[0] below does not exist in an empty list.
  ASSERT_EQ(read.items.size(), 1u);
  EXPECT_EQ(read.items[0], u"\u674E<?>Jahr<?>");
}

// Both readers get the same answer, and each picks its own fields from it; usertype is the one
// they share.
struct RecordCase {
  const char* name;
  std::string answer;
  // Four fields in the order usertype, storagesize, trafficsize, balance, each closed by "<;>". An
  // absent field keeps its separator, so {"usertype":1} gives "1<;><;><;><;>".
  std::u16string userInfo;    // the user-information record of this answer
  // Two fields, usertype and expiredate, under the same rule.
  std::u16string officeInfo;  // the office user-information record of this answer
};

class MembershipRecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(MembershipRecordTest, ReadsFieldsInTheirFixedOrder) {
  const RecordCase& c = GetParam();
  EXPECT_EQ(ReadUserInfoRecord(c.answer), c.userInfo);
  EXPECT_EQ(ReadOfficeUserInfoRecord(c.answer), c.officeInfo);
}

// Integer fields and text fields treat a value of another kind differently: usertype "5" reads as
// 0, whereas a balance of 12.5 without quotes is left empty. Only an absent integer is empty; null
// gives 0.
const RecordCase kRecordCases[] = {
    {"AllMembers",
     R"({"usertype":2,"storagesize":1024,"trafficsize":0,"balance":"12.50","expiredate":"2025-12-31"})",
     u"2<;>1024<;>0<;>12.50<;>", u"2<;>2025-12-31<;>"},
    {"AnswerOrderDoesNotMatter",
     R"({"expiredate":"2025-12-31","balance":"12.50","trafficsize":0,"storagesize":1024,"usertype":2})",
     u"2<;>1024<;>0<;>12.50<;>", u"2<;>2025-12-31<;>"},
    {"UnknownAndNestedMembersAreSkipped",
     R"({"id":9,"usertype":1,"info":{"usertype":5,"balance":"9"},"list":[{"expiredate":"x"}],"balance":"3"})",
     u"1<;><;><;>3<;>", u"1<;><;>"},
    {"LaterDuplicateReplaces",
     R"({"usertype":1,"balance":"1.00","expiredate":"a","usertype":3,"balance":"2.00","expiredate":"b"})",
     u"3<;><;><;>2.00<;>", u"3<;>b<;>"},
    {"OnlyUserType", R"({"usertype":1})", u"1<;><;><;><;>", u"1<;><;>"},
    {"NoKnownMember", R"({"other":1})", u"<;><;><;><;>", u"<;><;>"},
    {"NegativeTruncatedAndClampedIntegers",
     R"({"usertype":-3,"storagesize":2.9,"trafficsize":9e12})", u"-3<;>2<;>2147483647<;><;>",
     u"-3<;><;>"},
    {"IntegersArePlainDecimal", R"({"usertype":0,"storagesize":-15,"trafficsize":7})",
     u"0<;>-15<;>7<;><;>", u"0<;><;>"},
    {"IntegersAtTheirLimits",
     R"({"usertype":-2147483648,"storagesize":2147483647,"trafficsize":-9e12})",
     u"-2147483648<;>2147483647<;>-2147483648<;><;>", u"-2147483648<;><;>"},
    {"IntegerViewOfOtherValues", R"({"usertype":"5","storagesize":true,"trafficsize":null})",
     u"0<;>1<;>0<;><;>", u"0<;><;>"},
    {"NonStringTextsAreEmpty", R"({"usertype":1,"balance":12.5,"expiredate":{"d":"x"}})",
     u"1<;><;><;><;>", u"1<;><;>"},
    {"NamesAreCaseSensitive", R"({"UserType":1,"Balance":"1","ExpireDate":"x"})", u"<;><;><;><;>",
     u"<;><;>"},
    {"NumberIsNotAnObject", "100", u"<;><;><;><;>", u"<;><;>"},
    {"ArrayIsNotAnObject", R"([{"usertype":1}])", u"<;><;><;><;>", u"<;><;>"},
    {"NotJson", "Internal error", u"<;><;><;><;>", u"<;><;>"},
};

INSTANTIATE_TEST_SUITE_P(Cases, MembershipRecordTest, ::testing::ValuesIn(kRecordCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(MembershipRecordCodePageTest, TextFieldsConvertFromTheAnsiCodePage) {
  // These bytes are not valid UTF-8, so the expected characters appear only if the text is
  // converted through this page, unlike the reward list's texts.
  platform::SetTestSwitch(platform::TestSwitch::AnsiCodePage, 936);
  // "\xD6\xD0\xCE\xC4" is U+4E2D U+6587 in code page 936.
  const std::u16string user =
      ReadUserInfoRecord("{\"usertype\":1,\"balance\":\"\xD6\xD0\xCE\xC4\"}");
  const std::u16string office = ReadOfficeUserInfoRecord("{\"expiredate\":\"\xD6\xD0\xCE\xC4\"}");
  platform::SetTestSwitch(platform::TestSwitch::AnsiCodePage, 0);
  EXPECT_EQ(user, u"1<;><;><;>\u4E2D\u6587<;>");
  // The leading "<;>" is the empty usertype, which this answer lacks.
  EXPECT_EQ(office, u"<;>\u4E2D\u6587<;>");
}

// Leading white space and a sign are accepted and reading stops at the first other character, so
// "3x" gives 3. Without digits the result is 0, which a caller cannot tell from a real "0";
// 99999999999 is held at 2147483647.
TEST(DecimalAnswerTest, ReadsLikeTheCLibrary) {
  const struct {
    const char* answer;
    std::int32_t value;
  } cases[] = {
      {"-1", -1}, {"0", 0},
      {"7", 7},   {"", 0},
      {" 5", 5},  {"+4", 4},
      {"3x", 3},  {"ab", 0},
      {"-", 0},   {"99999999999", std::numeric_limits<std::int32_t>::max()},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadDecimalAnswer(c.answer), c.value) << c.answer;
}

}  // namespace
}  // namespace orvu
