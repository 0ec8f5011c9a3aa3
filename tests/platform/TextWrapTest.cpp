/*
 * Checks wrapping to a width in both forms: one string joined by newlines, and a vector of lines.
 */
#include "platform/system/TextWrap.h"

#include <gtest/gtest.h>

namespace rookline::platform {
namespace {

// The space at a cut is dropped. A word wider than the width is split: "abcdefghij" at 4 leaves
// "ij", and "ij klm" would need 6.
TEST(TextWrap, CutsAtSpacesWithinTheWidth) {
  struct Case {
    std::string_view text;
    std::size_t width;
    std::string_view wrapped;
  } cases[] = {
      {"short", 10, "short"},
      {"one two three", 7, "one two\nthree"},
      {"abcdefghij klm", 4, "abcd\nefgh\nij\nklm"},
      {"", 5, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapText(c.text, c.width), c.wrapped) << c.text;
}

TEST(TextWrap, LinesAreTheCutsOneAnElement) {
  EXPECT_EQ(WrappedLines("one two three", 7), (std::vector<std::string>{"one two", "three"}));
  // Empty text still gives one empty line, not an empty vector.
  EXPECT_EQ(WrappedLines("", 7), (std::vector<std::string>{""}));
}

}  // namespace
}  // namespace rookline::platform
