/*
 * Compares QuotedValue's result for a table of raw strings with the exact quoted text expected.
 */
#include "platform/system/QuotedValue.h"

#include <gtest/gtest.h>

namespace rookline::platform {
namespace {

TEST(QuotedValue, ControlBytesAndNonAsciiAreEscapedAndLongValuesCut) {
  const struct {
    std::string value;
    // The 60-byte value comes back whole; the 5000-byte one keeps 60, and its dots follow the
    // closing quote.
    std::string quoted;
  } cases[] = {
      {"", "\"\""},
      {"xterm-256color", "\"xterm-256color\""},
      {"\x1b]0;owned\x07\r\n", "\"\\x1B]0;owned\\x07\\x0D\\x0A\""},
      {"caf\xC3\xA9\x7F", "\"caf\\xC3\\xA9\\x7F\""},
      {std::string(60, 'y'), "\"" + std::string(60, 'y') + "\""},
      {std::string(5000, 'x'), "\"" + std::string(60, 'x') + "\"..."},
  };
  for (const auto& c : cases) EXPECT_EQ(QuotedValue(c.value), c.quoted);
}

}  // namespace
}  // namespace rookline::platform
