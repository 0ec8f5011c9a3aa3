/*
 * Pins down the text helpers by their edge cases: empty input, text that is too long, malformed
 * numbers and values out of range. The helpers are called directly, with no screen or toolkit.
 */
#include <gtest/gtest.h>

#include "tui/Text.h"

namespace rookline::tui {
namespace {

TEST(Text, NumText) {
  EXPECT_EQ(NumText(7, 1), "7");
  // The width is a minimum: a longer number is kept whole, unlike PadText below, which cuts.
  EXPECT_EQ(NumText(1234, 2), "1234");
  EXPECT_EQ(NumText(-5, 4), "  -5");
}

TEST(Text, TrimAndPad) {
  EXPECT_EQ(TrimText(" "), "");
  EXPECT_EQ(TrimText("     "), "");
  EXPECT_EQ(TrimText("  a b  "), "a b");
  EXPECT_EQ(PadText("abcdef", 3), "abc");
  EXPECT_EQ(PadText("abc", 0), "");
  EXPECT_EQ(PadText("ab", 4), "ab  ");
}

TEST(Text, UpperTextTouchesAsciiLettersOnly) {
  EXPECT_EQ(UpperText("e2e4 \x82z"), "E2E4 \x82Z");
}

TEST(Text, PosNoCaseFindsTheLastMatch) {
  // Positions count from 1, which leaves 0 free to mean no match; an empty needle also gives 0.
  EXPECT_EQ(PosNoCase(".", "GAME.OLD.RL"), 9);
  EXPECT_EQ(PosNoCase("ab", "xAB"), 2);
  EXPECT_EQ(PosNoCase("a", ""), 0);
  EXPECT_EQ(PosNoCase("", "abc"), 0);
  EXPECT_EQ(PosNoCase("abcd", "abc"), 0);
  EXPECT_EQ(PosNoCase("q", "abc"), 0);
}

TEST(Text, NumberValue) {
  // Characters other than digits, minus and point are dropped, so "12:30" reads as 1230. What
  // remains must be a complete number or the result is 0: a point needs digits on both sides, and
  // a minus may only lead.
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"12:30", 1230}, {"-4.5", -4.5}, {"1.", 0},    {".5", 0},     {"1-2", 0},
               {"", 0},         {"COM2", 2},    {"  7 ", 7},  {"--1", 0},    {"2400", 2400},
               {"1.2.3", 0},    {"x-3y", -3}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(NumberValue(c.text), c.value) << c.text;
}

TEST(Text, NumberValue16RoundsAndClamps) {
  // Halves round away from zero, in both directions.
  EXPECT_EQ(NumberValue16("2.5"), 3);
  EXPECT_EQ(NumberValue16("-2.5"), -3);
  EXPECT_EQ(NumberValue16("99999"), 32767);
  EXPECT_EQ(NumberValue16("-99999999999999999999999"), -32768);
  EXPECT_EQ(NumberValue16("19200"), 19200);
}

TEST(Text, BuildDateText) {
  EXPECT_EQ(BuildDateText({1991, 3, 7, 4}), "03/07/91");
  EXPECT_EQ(BuildDateText({2026, 12, 17, 4}), "12/17/26");
  EXPECT_EQ(BuildDateText({2000, 1, 1, 6}), "01/01/00");
}

TEST(Text, Banner) {
  const std::string banner = MakeBanner();
  EXPECT_EQ(banner.size(), 35u);
  EXPECT_EQ(banner.front(), '\x1e');
  EXPECT_EQ(banner.back(), '\x1e');
}

}  // namespace
}  // namespace rookline::tui
