// Conversions between UTF-16, the ANSI code page and UTF-8, with the
// extents and replacement behaviour every caller relies on.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "codec/text_convert.h"
#include "platform/code_pages.h"
#include "platform/test_control.h"
#include "tests/support/scoped_registry.h"

namespace orvu {
namespace {

using namespace std::string_literals;

// The code page switch outlives a test, so it is set back to 0 after each one; otherwise the next
// test in the same process would start with the last value.
class TextConvertTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::SetTestSwitch(platform::TestSwitch::AnsiCodePage, 0); }
};

TEST_F(TextConvertTest, WideToAnsiPerCodePageWithTheDefaultCharacter) {
  const struct {
    unsigned codePage;
    WideString wide;
    std::string ansi;
  } cases[] = {
      {936, u"\u4F60\u597D", "\xC4\xE3\xBA\xC3"},
      {936, u"a\uD55Cb", "a?b"},  // Hangul: not in 936
      {1252, u"caf\u00E9 \u20AC", "caf\xE9 \x80"},
      {1252, u"x\u4F60", "x?"},  // CJK: not in 1252
      {65001, u"\u4F60", "\xE4\xBD\xA0"},
      {1252, u"a\0b"s, "a"},
      {936, u"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    // The conversions take no code page argument, so the switch has to be set before each call.
    platform::SetTestSwitch(platform::TestSwitch::AnsiCodePage, c.codePage);
    EXPECT_EQ(WideToAnsi(c.wide), c.ansi);
  }
}

TEST_F(TextConvertTest, AnsiToWidePerCodePage) {
  const struct {
    unsigned codePage;
    std::string ansi;
    WideString wide;
  } cases[] = {
      {936, "\xC4\xE3\xBA\xC3", u"\u4F60\u597D"},
      {1252, "caf\xE9\x80", u"caf\u00E9\u20AC"},
      {65001, "\xE4\xBD\xA0", u"\u4F60"},
      {65001, "\xFF", u"\uFFFD"},  // invalid input: a replacement character
      {936, "a\0b"s, u"a"},
      {1252, "a\0b"s, u"a"},
      {65001, "", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    platform::SetTestSwitch(platform::TestSwitch::AnsiCodePage, c.codePage);
    EXPECT_EQ(AnsiToWide(c.ansi), c.wide);
  }
}

// Each direction converts to UTF-16 first and then to the target. A byte that is invalid UTF-8
// therefore becomes U+FFFD in the first step and "?" in the second, if the code page lacks that
// character.
TEST_F(TextConvertTest, TwoStepConversionsGoThroughUtf16AndEndAtTheFirstZero) {
  const struct {
    unsigned codePage;
    bool toUtf8;  // AnsiToUtf8, else Utf8ToAnsi
    std::string in;
    std::string out;
  } cases[] = {
      {936, true, "\xC4\xE3", "\xE4\xBD\xA0"},
      {1252, true, "caf\xE9", "caf\xC3\xA9"},
      {1252, true, "?", "?"},
      {936, true, "a\0\xC4\xE3"s, "a"},
      {936, false, "\xE4\xBD\xA0", "\xC4\xE3"},
      {1252, false, "\xE4\xBD\xA0", "?"},
      {1252, false, "\xFF", "?"},  // U+FFFD, which 1252 lacks
      {65001, false, "a\0b"s, "a"},
      {65001, true, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    platform::SetTestSwitch(platform::TestSwitch::AnsiCodePage, c.codePage);
    EXPECT_EQ(c.toUtf8 ? AnsiToUtf8(c.in) : Utf8ToAnsi(c.in), c.out);
  }
}

TEST_F(TextConvertTest, LostCharacterStaysTheDefaultCharacterInUtf8) {
  platform::SetTestSwitch(platform::TestSwitch::AnsiCodePage, 1252);
  // The loss happens in the first step: the CJK character becomes an ordinary "?", which the
  // second step cannot tell from a typed one. The accented letter survives as 0xE9 and then 0xC3
  // 0xA9.
  EXPECT_EQ(AnsiToUtf8(WideToAnsi(u"\u4F60\u00E9")), "?\xC3\xA9");
}

// U+1F600 is two UTF-16 units but one sequence of four UTF-8 bytes, so the pair must be converted
// together.
TEST_F(TextConvertTest, Utf8AndUtf16BothWays) {
  const struct {
    WideString wide;
    std::string utf8;
  } roundTrips[] = {
      {u"abc", "abc"},
      {u"\u4F60", "\xE4\xBD\xA0"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {u"", ""},
  };
  for (const auto& c : roundTrips) {
    EXPECT_EQ(WideToUtf8(c.wide), c.utf8);
    EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
  }
  EXPECT_EQ(WideToUtf8(u"a\0b"s), "a");
  EXPECT_EQ(Utf8ToWide("a\0b"s), u"a");
  EXPECT_EQ(WideToUtf8(WideString(1, u'\xD800')), "\xEF\xBF\xBD");  // lone surrogate
  EXPECT_EQ(Utf8ToWide("\xC3"), u"\uFFFD");                        // truncated sequence
  // Two bytes of a three-byte sequence give a single replacement character, and the "A" after them
  // is kept. The literal is split because "A" is a hex digit and would otherwise join the escape.
  EXPECT_EQ(Utf8ToWide("\xE4\xBD" "A"), u"\uFFFD" u"A");
}

TEST_F(TextConvertTest, AnsiCodePageComesFromTheRegistry) {
  // The registry must be in place before anything in the process asks for the code page, since the
  // first reading is kept.
  testing::ScopedRegistry registry(
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage]\n\"ACP\"=\"936\"\n");
  EXPECT_EQ(platform::AnsiCodePage(), 936u);
  EXPECT_EQ(WideToAnsi(u"\u4F60"), "\xC4\xE3");
}

// The code page is read once per process; each case runs in a process of its own.
class UnusableCodePageTest : public ::testing::TestWithParam<const char*> {};

// Whatever the registry holds here, the result is code page 65001, so the CJK character converts
// to its UTF-8 bytes instead of "?".
TEST_P(UnusableCodePageTest, AnsiCodePageIsUtf8) {
  const std::string value = GetParam();
  testing::ScopedRegistry registry(
      value == "absent"
          ? ""s
          : "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage]\n\"ACP\"=\"" +
                value + "\"\n");
  EXPECT_EQ(platform::AnsiCodePage(), 65001u);
  EXPECT_EQ(WideToAnsi(u"\u4F60"), "\xE4\xBD\xA0");
}

// "absent" is a marker for no registry entry at all, while "" stores an empty value. "70000" does
// not fit in 16 bits, and "936x" shows that a valid number followed by other text is refused as a
// whole.
INSTANTIATE_TEST_SUITE_P(Values, UnusableCodePageTest,
                         ::testing::Values("absent", "", "abc", "0", "70000", "12345", "936x"));

// An escape is the first digit times 16 plus the second, cut to a byte: "%zz" is 255 * 16 + 255 =
// 4335, or 0x10EF, which leaves 0xEF. In "%%41" the second "%" counts as a digit, so 255 * 16 + 4
// leaves 0xF4 and the "1" stays. A "%" with fewer than two characters after it is copied, "+" is
// not turned into a space, and "%00" gives a zero byte without ending the text.
TEST_F(TextConvertTest, PercentDecodeEscapesAndTheInputsEnd) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"%2B%41", "+A"},
      {"a+b", "a+b"},
      {"%zz", "\xEF"},  // non-digits count as 255 each
      {"%e4%BD%a0", "\xE4\xBD\xA0"},
      {"x%00y", "x\0y"s},
      {"%%41", "\xF4" "1"},
      {"%", "%"},
      {"ab%4", "ab%4"},
      {"%41%", "A%"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentDecode(c.in), c.out) << c.in;
}

// Null must be caught before a string is built from the pointer. AnsiFromExport also converts with
// the current code page, hence the switch to 1252.
TEST_F(TextConvertTest, ExportArgumentsTreatNullAsEmpty) {
  platform::SetTestSwitch(platform::TestSwitch::AnsiCodePage, 1252);
  EXPECT_EQ(WideFromExport(nullptr), u"");
  EXPECT_EQ(WideFromExport(u"ab"), u"ab");
  EXPECT_EQ(AnsiFromExport(nullptr), "");
  EXPECT_EQ(AnsiFromExport(u"caf\u00E9"), "caf\xE9");
}

}  // namespace
}  // namespace orvu
