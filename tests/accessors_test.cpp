// Splitting result texts with the accessor exports, as a host does.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "data/split.h"
#include "orvumember/netsdk.h"
#include "platform/test_control.h"

namespace {

using Wide = std::u16string;

// Lets a unique_ptr give the text back through the library's own NetSDK_Free, also when copying it
// throws.
struct Freed {
  void operator()(void* text) const { NetSDK_Free(text); }
};

// A returned text copied out and given back with NetSDK_Free.
template <typename Char>
std::optional<std::basic_string<Char>> Take(Char* text) {
  // Keeps a missing field (null, so nullopt) apart from a field that is present but empty.
  if (!text) return std::nullopt;
  const std::unique_ptr<Char, Freed> owner(text);
  return std::basic_string<Char>(text);
}

// The exports take a non-const pointer, hence the cast; the helpers pass a whole text and one
// field number counted from 0.
std::optional<Wide> ParamsW(const Wide& text, unsigned index) {
  return Take(NetSDK_GetParamsW(const_cast<char16_t*>(text.c_str()), index));
}
std::optional<Wide> UpParamsW(const Wide& text, unsigned index) {
  return Take(NetSDK_GetUp_ParamsW(const_cast<char16_t*>(text.c_str()), index));
}
int Int(const Wide& text, unsigned index) {
  return NetSDK_GetInt(const_cast<char16_t*>(text.c_str()), index);
}
int UpInt(const Wide& text, unsigned index) {
  return NetSDK_GetUp_Int(const_cast<char16_t*>(text.c_str()), index);
}

// A piece exists here once its separator has been seen: "a&b" gives "a" alone and the unfinished
// "b" is dropped. The accessors tested below differ, since for them the tail is a field too.
TEST(SplitTest, PiecesEndAtEachSeparatorAndTheTailFormsNone) {
  using Pieces = std::vector<std::string>;
  // "a<?b<?>c<?>" shows that the beginning of a separator stays in the piece when the rest does
  // not follow, and an empty separator gives no pieces at all.
  const struct {
    std::string text;
    std::string separator;
    Pieces pieces;
  } cases[] = {
      {"a&b&", "&", {"a", "b"}},
      {"a&b", "&", {"a"}},
      {"&&", "&", {"", ""}},
      {"", "&", {}},
      {"Li<?>Year<?>", "<?>", {"Li", "Year"}},
      {"a<?b<?>c<?>", "<?>", {"a<?b", "c"}},
      {"x<?><?>", "<?>", {"x", ""}},
      {"abc", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(orvu::Split(c.text, c.separator), c.pieces) << c.text;
  EXPECT_EQ(orvu::Split(Wide(u"\u4F60&\u597D&"), Wide(u"&")), (std::vector<Wide>{u"\u4F60", u"\u597D"}));
}

// The text after the last separator counts as a field, even when empty: "trailing&" has an empty
// field 1 and no field 2, and an empty text has one empty field. The index 4000000000 does not fit
// a signed 32-bit integer, so it would turn negative if it were narrowed to one.
TEST(AccessorsTest, TextFieldsSplitOnAmpersandAndOnQuestionMarkBrackets) {
  const struct {
    Wide text;
    bool up;  // split on "<?>" instead of "&"
    unsigned index;
    std::optional<Wide> field;
  } cases[] = {
      {u"0&7&abc", false, 2, u"abc"},
      {u"0&7&abc", false, 3, std::nullopt},
      {u"a&&b", false, 1, u""},
      {u"", false, 0, u""},
      {u"", false, 1, std::nullopt},
      {u"trailing&", false, 1, u""},
      {u"trailing&", false, 2, std::nullopt},
      {u"Li<?>Year<?>", true, 0, u"Li"},
      {u"Li<?>Year<?>", true, 1, u"Year"},
      {u"Li<?>Year<?>", true, 2, u""},
      {u"Li<?>Year<?>", true, 3, std::nullopt},
      {u"Li<?>Year<?>", false, 0, u"Li<?>Year<?>"},
      {u"a&b<?>c&d", true, 1, u"c&d"},
      {u"\u4F60&\u597D", false, 1, u"\u597D"},
      {u"x", false, 4000000000u, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.index));
    EXPECT_EQ(c.up ? UpParamsW(c.text, c.index) : ParamsW(c.text, c.index), c.field);
  }
}

// A missing field gives -2, while a field without leading digits gives 0, so "- 3" is 0 because a
// blank follows the sign. A field that reads "-2" cannot be told from a missing one by the result.
// Values beyond the range of int stop at its ends: 2147483648 gives 2147483647. In "5&6", split on
// "<?>", the one field is the whole text and parsing stops at the '&', giving 5.
TEST(AccessorsTest, IntegerFieldsParseLikeStrtolAndSaturate) {
  const struct {
    Wide text;
    bool up;
    unsigned index;
    int value;
  } cases[] = {
      {u"0&7&abc", false, 0, 0},
      {u"0&7&abc", false, 1, 7},
      {u"0&7&abc", false, 2, 0},
      {u"0&7&abc", false, 3, -2},
      {u"", false, 0, 0},
      {u"", false, 1, -2},
      {u"12abc", false, 0, 12},
      {u"  \t-15&", false, 0, -15},
      {u"+8", false, 0, 8},
      {u"- 3", false, 0, 0},
      {u"-2", false, 0, -2},
      {u"2147483647&2147483648&-2147483648&-2147483649&99999999999999999999", false, 0, 2147483647},
      {u"2147483647&2147483648&-2147483648&-2147483649&99999999999999999999", false, 1, 2147483647},
      {u"2147483647&2147483648&-2147483648&-2147483649&99999999999999999999", false, 2, -2147483647 - 1},
      {u"2147483647&2147483648&-2147483648&-2147483649&99999999999999999999", false, 3, -2147483647 - 1},
      {u"2147483647&2147483648&-2147483648&-2147483649&99999999999999999999", false, 4, 2147483647},
      {u"5<?>-9<?>", true, 1, -9},
      {u"5<?>-9<?>", true, 2, 0},
      {u"5<?>-9<?>", true, 3, -2},
      {u"5&6", true, 0, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.index));
    EXPECT_EQ(c.up ? UpInt(c.text, c.index) : Int(c.text, c.index), c.value);
  }
}

// The same field comes out in different bytes for each code page: U+4F60 is three bytes in UTF-8
// (65001), two in 936, and a question mark in 1252.
TEST(AccessorsTest, NarrowFieldsOfAWideStringObjectInTheAnsiCodePage) {
  const struct {
    unsigned codePage;
    NetWideString object;
    unsigned index;
    std::optional<std::string> field;
  } cases[] = {
      {65001, u"0&\u4F60&x", 1, "\xE4\xBD\xA0"},
      {936, u"0&\u4F60&x", 1, "\xC4\xE3"},
      {1252, u"0&\u4F60&x", 1, "?"},  // the code page lacks the character
      {1252, u"caf\u00E9", 0, "caf\xE9"},
      {1252, u"a&&b", 1, ""},
      {1252, u"a&&b", 3, std::nullopt},
      {1252, u"", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    // Must be set before the call, because the code page decides the bytes the call returns.
    orvu::platform::SetTestSwitch(orvu::platform::TestSwitch::AnsiCodePage, c.codePage);
    EXPECT_EQ(Take(NetSDK_GetParams(const_cast<NetWideString*>(&c.object), c.index)), c.field);
  }
  // Put back after the loop, so that the last case's 1252 does not reach later tests.
  orvu::platform::SetTestSwitch(orvu::platform::TestSwitch::AnsiCodePage, 0);
}

// A null text is not treated as an empty one: field 0 of an empty text is "" or 0, whereas a null
// text gives null or -2 for the same index.
TEST(AccessorsTest, NullTextsGiveNullOrMinusTwoAndFreeOfNullDoesNothing) {
  EXPECT_EQ(NetSDK_GetParamsW(nullptr, 0), nullptr);
  EXPECT_EQ(NetSDK_GetUp_ParamsW(nullptr, 0), nullptr);
  EXPECT_EQ(NetSDK_GetParams(nullptr, 0), nullptr);
  EXPECT_EQ(NetSDK_GetInt(nullptr, 0), -2);
  EXPECT_EQ(NetSDK_GetUp_Int(nullptr, 0), -2);
  NetSDK_Free(nullptr);
}

// Both results are held at once, so a shared buffer would show up as equal pointers. Each array is
// then freed on its own.
TEST(AccessorsTest, EveryCallReturnsANewArray) {
  Wide text = u"a&b";
  NetChar* first = NetSDK_GetParamsW(text.data(), 0);
  NetChar* second = NetSDK_GetParamsW(text.data(), 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  text[0] = u'z';  // the returned field does not depend on the text any more
  EXPECT_EQ(Wide(first), u"a");
  NetSDK_Free(first);
  NetSDK_Free(second);
}

}  // namespace
