#include <gtest/gtest.h>

#include "support/Headless.h"

namespace rookline::tui {
namespace {

using testing::HeadlessMachine;

TEST(Console, SetTextColourFoldsValuesAboveFifteenIntoBlink) {
  HeadlessMachine m;
  m.console.setBackground(4);
  struct Case {
    int colour;
    std::uint8_t attribute;
  } cases[] = {{14, 0x4E}, {0, 0x40}, {0x8F, 0xCF}, {16, 0xC0}, {31, 0xCF},
               {-5, 0xCB}, {-1, 0xCF}};  // negative: the low byte, background kept
  for (const auto& c : cases) {
    m.console.setTextColour(c.colour);
    EXPECT_EQ(m.console.textAttribute(), c.attribute) << c.colour;
  }
  m.console.setTextColour(2);  // a plain colour clears the blink bit again
  EXPECT_EQ(m.console.textAttribute(), 0x42);
  m.console.setBackground(9);  // only three bits of background
  EXPECT_EQ(m.console.textAttribute(), 0x12);
}

TEST(Console, WritingWrapsAtTheRightEdgeAndScrollsTheWindowOnly) {
  HeadlessMachine m;
  m.console.setOutputWindow(1, 1, 80, 25);
  m.console.writeText("outside");
  m.console.setOutputWindow(11, 3, 15, 4);  // five columns, two rows
  m.console.writeText("abcdefgh");
  EXPECT_EQ(m.cells(3, 11, 15), "abcde");
  EXPECT_EQ(m.cells(4, 11, 15), "fgh  ");
  m.console.writeText("ij");  // fills the last cell: the window scrolls at once
  EXPECT_EQ(m.cells(3, 11, 15), "fghij");
  EXPECT_EQ(m.cells(4, 11, 15), "     ");
  EXPECT_EQ(m.console.cursorColumn(), 1);
  EXPECT_EQ(m.console.cursorRow(), 2);
  EXPECT_EQ(m.rowText(1), "outside");
  EXPECT_EQ(m.video.cursorColumn(), 11);
  EXPECT_EQ(m.video.cursorRow(), 4);
}

TEST(Console, ControlCodes) {
  HeadlessMachine m;
  m.console.setOutputWindow(5, 5, 20, 10);
  m.console.writeText("ab\x08\x08\x08X");  // backspace stops at the edge, erases nothing
  EXPECT_EQ(m.cells(5, 5, 6), "Xb");
  m.console.writeText("\rY\n");  // CR to column 1, LF one row down in the same column
  EXPECT_EQ(m.cells(5, 5, 6), "Yb");
  EXPECT_EQ(m.console.cursorColumn(), 2);
  EXPECT_EQ(m.console.cursorRow(), 2);
  m.console.writeChar(7);
  EXPECT_EQ(m.rings(), 1);
  EXPECT_EQ(m.ch(6, 6), ' ');  // the bell shows nothing
}

TEST(Console, WindowAndCursorRulesIgnoreImpossibleRequests) {
  HeadlessMachine m;
  m.console.setOutputWindow(10, 10, 20, 12);
  m.console.moveCursor(3, 2);
  m.console.setOutputWindow(20, 10, 10, 12);  // out of order: nothing changes
  m.console.setOutputWindow(1, 1, 81, 25);    // off the screen: nothing changes
  EXPECT_EQ(m.console.outputWindowCorners().x1, 10);
  m.console.moveCursor(12, 1);  // outside the window: the cursor stays
  EXPECT_EQ(m.console.cursorColumn(), 3);
  EXPECT_EQ(m.console.cursorRow(), 2);
  m.console.setTextAttribute(0x1F);
  m.console.clearLineEnd();
  EXPECT_EQ(m.attr(11, 11), 0x07);
  EXPECT_EQ(m.attr(12, 11), 0x1F);
  EXPECT_EQ(m.attr(20, 11), 0x1F);
  EXPECT_EQ(m.attr(21, 11), 0x07);
}

TEST(Console, PauseRunsOnTheFakeClockAndGetKeyReadsTheScript) {
  HeadlessMachine m;
  const auto start = m.clock.now();
  m.console.pauseMs(platform::Milliseconds(4000));
  EXPECT_EQ(m.clock.now() - start, std::chrono::milliseconds(4000));
  m.script.extended(0x3C);
  EXPECT_EQ(m.console.getKey(), 0);
  EXPECT_TRUE(m.console.keyWaiting());
  EXPECT_EQ(m.console.getKey(), 0x3C);
  EXPECT_FALSE(m.console.keyWaiting());
  EXPECT_THROW(m.console.getKey(), testing::ScriptExhausted);
}

// A key watched for is dropped only when it is the very next key, however
// it is read (keyWaiting or getKey, at once or after a wait); any other
// key, an extended one too, ends the watch and is read as ever.
TEST(Console, AWatchedKeyIsDroppedOnlyAsTheVeryNextKey) {
  const struct {
    std::string typed;  // 0 then a scan code is an extended key
    std::string read;
  } cases[] = {
      {"]a", "a"},
      {"]", ""},
      {"a]", "a]"},
      {"]]", "]"},
      // An extended key whose scan code is the watched code is read whole.
      {std::string("\0]", 2) + "]", std::string("\0]", 2) + "]"},
  };
  for (const auto& c : cases) {
    for (const bool glanceFirst : {false, true}) {
      SCOPED_TRACE(::testing::PrintToString(c.typed) + (glanceFirst ? " keyWaiting" : " getKey"));
      HeadlessMachine m;
      m.console.dropNextKeyIf(']');
      for (std::size_t i = 0; i < c.typed.size(); ++i) {
        if (c.typed[i] == '\0') {
          m.keys.pushExtended(std::uint8_t(c.typed[++i]));
        } else {
          m.keys.push(std::uint8_t(c.typed[i]));
        }
      }
      std::string read;
      try {
        while (glanceFirst ? m.console.keyWaiting() : m.keys.keyWaiting())
          read += char(m.console.getKey());
      } catch (const testing::ScriptExhausted&) {
        // getKey found nothing left once the watched key was dropped
      }
      EXPECT_EQ(read, c.read);
    }
  }
}

}  // namespace
}  // namespace rookline::tui
