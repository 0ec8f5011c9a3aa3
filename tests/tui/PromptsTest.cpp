/*
 * Runs the prompts, headings and sounds against a headless screen, a scripted keyboard and a fake
 * clock, then compares characters and attribute bytes cell by cell. A test that needs keys queues
 * its whole script before calling the prompt, because the prompt consumes the steps while it runs.
 * A call() step therefore sees the box while it is open, which a check after the return could not
 * do once the old screen is back. Screen positions count from 1; cells() takes the row first and
 * then a column range, while attr() and ch() take the column first.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/Headless.h"
#include "tui/Prompts.h"
#include "tui/Windows.h"

namespace rookline::tui {
namespace {

using testing::HeadlessToolkit;

// Scan codes of the arrow keys. They must go through extended(), since as plain characters the
// same values are the letters K and M.
constexpr std::uint8_t kLeft = 0x4B, kRight = 0x4D;

// A screen with something on every row, to see what a prompt leaves behind.
void FillScreen(HeadlessToolkit& m) {
  // The letter depends on row plus column and the colour on the row, so displaced or unrestored
  // cells show up: column 1 of row 1 is 'c' in colour 1. The attribute stays below 8 and is never
  // mistaken for the 0x70 bar.
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      m.video.put(column, row, std::uint8_t('a' + (row + column) % 26), std::uint8_t(row % 8));
}

TEST(Verify, AbandonQuestionGeometryAndTheScreenComesBack) {
  HeadlessToolkit m;
  FillScreen(m);
  const ScreenImage before = m.video.bytes();
  // The window and cursor are moved off their defaults so that the checks at the end can tell a
  // restored window from a reset one.
  m.console.setOutputWindow(2, 2, 78, 8);
  m.console.moveCursor(5, 3);
  struct Seen {
    std::string top, question, choices, bottom;
    std::uint8_t yes, no, beforeYes, afterNo;
  } seen{};
  m.script.pause(std::chrono::milliseconds(200));  // the double beep
  // Taken before the first key, so it shows the bar where the default choice put it. Yes starts at
  // column 33 and No at column 41; the cells at 32 and 43 are the ones just outside the words.
  m.script.call([&] {
    seen = {m.cells(9, 25, 53), m.cells(10, 25, 53), m.cells(11, 25, 53), m.cells(12, 25, 53),
            m.attr(33, 11),     m.attr(41, 11),      m.attr(32, 11),      m.attr(43, 11)};
  });
  m.script.extended(kRight);  // from No, Right wraps to Yes
  m.script.key(27);           // Esc does nothing
  m.script.key(13);
  EXPECT_TRUE(Verify(m.toolkit, 10, "Abandon this game", 2));

  // The box interior spans columns 26 to 52, the frame columns 25 and 53,
  // rows 9 (top border) to 12 (bottom border).
  const std::string top =
      "\xC9" + std::string(9, '\xCD') + " Verify " + std::string(10, '\xCD') + "\xBB";
  // The eight characters of the title leave 19 of the 27 interior cells, and the odd one goes to
  // the right: 9 before, 10 after.
  EXPECT_EQ(seen.top, top);
  EXPECT_EQ(seen.question, "\xBA   Abandon this game ?     \xBA");
  EXPECT_EQ(seen.choices, "\xBA       Yes     No          \xBA");
  EXPECT_EQ(seen.bottom, "\xC8" + std::string(27, '\xCD') + "\xBC");
  EXPECT_EQ(seen.no, 0x70) << "Default 2 opens on No";
  EXPECT_EQ(seen.afterNo, 0x70) << "one cell after the item is part of the bar";
  EXPECT_NE(seen.yes, 0x70);
  EXPECT_NE(seen.beforeYes, 0x70);

  EXPECT_EQ(m.video.bytes(), before);
  const WindowCorners corners = m.console.outputWindowCorners();
  EXPECT_EQ(corners.x1, 2);
  EXPECT_EQ(corners.y2, 8);
  EXPECT_EQ(m.console.cursorColumn(), 1) << "the caller's cursor is not put back";
  EXPECT_EQ(m.rings(), 2) << "the double beep";
}

TEST(Verify, OnlyLeftRightAndEnterAnswer) {
  // Choice 1 is Yes and 2 is No. Two moves to the right from Yes wrap round to Yes again. Capital
  // L and R are typed as plain letters and move the bar like the arrows, so "yR" from Yes ignores
  // the y and ends on No. Lower case cannot be typed from this table.
  struct Case {
    int defaultChoice;
    std::string keys;  // 'l' and 'r' stand for the arrow keys
    bool answer;
  } cases[] = {{2, "\r", false},  {1, "\r", true},      {2, "l\r", true}, {1, "l\r", false},
               {1, "rr\r", true}, {2, "\x1b\r", false}, {2, "L\r", true}, {1, "yR\r", false}};
  for (const Case& c : cases) {
    HeadlessToolkit m;
    for (const char k : c.keys) {
      if (k == 'l')
        m.script.extended(kLeft);
      else if (k == 'r')
        m.script.extended(kRight);
      else
        m.script.key(std::uint8_t(k));
    }
    EXPECT_EQ(Verify(m.toolkit, 9, "Quit", c.defaultChoice), c.answer) << c.keys;
    // The answer alone is not enough: a prompt that returned false on Esc would match its row, but
    // would leave the Enter unread in the script.
    EXPECT_TRUE(m.script.scriptDone()) << c.keys;
  }
}

TEST(ChooseOption, AChoiceTheBarHasLeftTurnsLightCyan) {
  HeadlessToolkit m;
  m.console.setTextAttribute(0x02);
  m.script.pause(std::chrono::milliseconds(200));  // the double beep
  m.script.extended(kRight);
  m.script.call([&] {
    // Columns 32 and 36 are the cells either side of Yes, so the colour change covers the full
    // width of the bar and not just the word. Column 40 is the matching cell before No, which now
    // carries the bar.
    EXPECT_EQ(m.attr(32, 5), 0x0B);
    EXPECT_EQ(m.attr(36, 5), 0x0B);
    EXPECT_EQ(m.attr(40, 5), 0x70);
  });
  m.script.key(13);
  EXPECT_EQ(ChooseOption(m.toolkit, 5, 1), 2);
  // Enter takes the bar off the chosen item as well, so both words end in light cyan.
  EXPECT_EQ(m.attr(41, 5), 0x0B);
  EXPECT_EQ(m.attr(33, 5), 0x0B);
  EXPECT_EQ(m.cells(5, 33, 42), "Yes     No");
}

TEST(StrikeAnyKey, ShortMessageStillGetsTheWideBoxAndAnExtendedKeyLeavesItsScanCode) {
  HeadlessToolkit m;
  FillScreen(m);
  const ScreenImage before = m.video.bytes();
  m.console.setTextAttribute(0x12);
  std::string frameTop, message, keyLine;
  std::uint8_t messageAttr = 0;
  m.script.pause(std::chrono::milliseconds(200));
  m.script.call([&] {
    frameTop = m.cells(11, 20, 58);
    message = m.cells(12, 21, 57);
    keyLine = m.cells(13, 21, 57);
    messageAttr = m.attr(35, 12);
  });
  // An extended key is read as two values, a zero and then the scan code. The prompt takes the
  // first, so the next getKey() below returns 0x3B; a caller that reads keys afterwards has to
  // expect it.
  m.script.extended(0x3B);
  StrikeAnyKey(m.toolkit, "No such file.");
  EXPECT_EQ(frameTop, "\xC9" + std::string(37, '\xCD') + "\xBB");
  // 13 characters in 37 cells leave 24, hence 12 on each side.
  EXPECT_EQ(message, std::string(12, ' ') + "No such file." + std::string(12, ' '));
  EXPECT_EQ(keyLine, "   ( Strike any key to continue )    ");
  // 0x9F is the blink bit 0x80, the background 0x10 kept from 0x12, and the foreground 0x0F.
  EXPECT_EQ(messageAttr, 0x9F) << "blinking bright white on the caller's background";
  EXPECT_EQ(m.video.bytes(), before);
  EXPECT_EQ(m.console.textAttribute(), 0x17);
  EXPECT_EQ(m.console.getKey(), 0x3B);
}

TEST(ScreenHeading, RulesDateTitleAndCursor) {
  HeadlessToolkit m;
  m.toolkit.dateText = "03/07/91";
  FillScreen(m);
  m.console.setTextAttribute(0x0A);
  ScreenHeading(m.toolkit, "Rookline Menu");
  const std::string rule(79, '\xC4');
  EXPECT_EQ(m.row(1), rule + " ");
  EXPECT_EQ(m.row(3), rule + " ");
  // 39 - (13 + 4) div 2 = 31: two spaces, then the title from column 33.
  EXPECT_EQ(m.rowText(2), "03/07/91" + std::string(22, ' ') + "  Rookline Menu");
  // The date uses the caller's colour without the intensity bit 0x08, so 0x0A becomes 0x02, while
  // the title keeps it.
  EXPECT_EQ(m.attr(1, 2), 0x02);
  EXPECT_EQ(m.attr(33, 2), 0x0A);
  EXPECT_EQ(m.rowText(4), "");
  EXPECT_EQ(m.rowText(25), "");
  EXPECT_EQ(m.console.cursorColumn(), 1);
  EXPECT_EQ(m.console.cursorRow(), 5);
  EXPECT_EQ(m.console.textAttribute(), 0x0A) << "text after the heading is bright";
}

TEST(CentreLine, CentresInTheWindowAndClearsTheRowFirst) {
  HeadlessToolkit m;
  FillScreen(m);
  CentreLine(m.console, 6, "Version 3.4");
  EXPECT_EQ(m.rowText(6), std::string(34, ' ') + "Version 3.4");  // column 40 - 11 div 2
  CentreLine(m.console, 7, "");
  EXPECT_EQ(m.rowText(7), "");
  m.console.setOutputWindow(11, 3, 30, 5);  // width 20: column 10 - length div 2
  // Row and column are relative to the window: row 2 is screen row 4, and column 10 - 4 div 2 = 8
  // is screen column 18.
  CentreLine(m.console, 2, "abcd");
  EXPECT_EQ(m.cells(4, 10, 31), std::string(1, m.ch(10, 4)) + std::string(7, ' ') + "abcd" +
                                    std::string(9, ' ') + std::string(1, m.ch(31, 4)));
  EXPECT_EQ(m.ch(18, 4), 'a');
}

TEST(WaitKeyPrompt, BlinksOnTheRowAboveTheBottomAndKeepsTheKey) {
  HeadlessToolkit m;
  m.console.setTextAttribute(0x00);
  std::uint8_t promptAttr = 0;
  m.script.call([&] { promptAttr = m.attr(26, 24); });
  m.script.key('q');
  WaitKeyPrompt(m.toolkit);
  EXPECT_EQ(m.rowText(24), std::string(25, ' ') + "Strike any key to continue...");
  // Starting from 0x00 shows that the prompt sets its own foreground: blink plus bright white
  // while it waits, and plain 0x0F once the key is in.
  EXPECT_EQ(promptAttr, 0x8F);
  EXPECT_EQ(m.toolkit.lastKey, 'q');
  EXPECT_EQ(m.console.textAttribute(), 0x0F);
}

TEST(Sounds, BeepAndSweepRunOnTheFakeClock) {
  HeadlessToolkit m;
  auto start = m.clock.now();
  // These 200 ms are the pause that the box tests script ahead of their snapshots, so a change in
  // length has to be made there too.
  AttentionBeep(m.console);
  EXPECT_EQ(m.clock.now() - start, std::chrono::milliseconds(200));
  EXPECT_EQ(m.rings(), 2);
  start = m.clock.now();
  AlarmSweep(m.console);
  EXPECT_EQ(m.clock.now() - start, std::chrono::milliseconds(751));
  // The count runs on from the two rings of the beep, so the sweep adds one.
  EXPECT_EQ(m.rings(), 3) << "one sweep is one continuous tone";
}

TEST(WriteAt, RowBeforeColumnInTheWindow) {
  HeadlessToolkit m;
  m.console.setOutputWindow(5, 5, 40, 10);
  // Row 2, column 3 of a window whose corner is at 5, 5 is screen row 6, column 7.
  WriteAt(m.console, 2, 3, "ab");
  EXPECT_EQ(m.cells(6, 7, 8), "ab");
}

}  // namespace
}  // namespace rookline::tui
