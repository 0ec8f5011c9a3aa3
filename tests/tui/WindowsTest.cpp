/*
 * Checks the window layer on a headless screen by reading back characters, attributes and the
 * cursor. DefineWindow fills a record, the first SelectWindow draws its frame, and later
 * selections just return to the window at the cursor that StoreCursor kept. Corners name the
 * interior, so a frame lies one cell outside them. The remaining tests cover the drawing calls
 * used without a record and the saved screen image.
 */
#include <gtest/gtest.h>

#include "support/Headless.h"
#include "tui/Windows.h"

namespace rookline::tui {
namespace {

using testing::HeadlessMachine;

TEST(Windows, ProgramWindowsFrameWithTheTitleHighlightedAndTheBlankingCapped) {
  HeadlessMachine m;
  // Something in the interior's last two columns, which the 76-cell blanking run never reaches.
  m.video.put(77, 12, 'x', 0x07);
  m.video.put(78, 12, 'y', 0x07);
  m.video.put(76, 12, 'z', 0x07);
  m.console.setTextAttribute(0x03);
  WindowRecord board;
  // The interior is columns 2 to 78 and rows 11 to 24, which puts the border on columns 1 and 79
  // and rows 10 and 25.
  DefineWindow(board, "ROOKLINE Board Window", 2, 11, 78, 24);
  SelectWindow(m.console, board);

  EXPECT_EQ(m.ch(1, 10), 0xC9);
  EXPECT_EQ(m.ch(79, 10), 0xBB);
  EXPECT_EQ(m.ch(1, 25), 0xC8);
  EXPECT_EQ(m.ch(79, 25), 0xBC);
  EXPECT_EQ(m.ch(1, 17), 0xBA);
  EXPECT_EQ(m.ch(79, 17), 0xBA);
  EXPECT_EQ(m.ch(80, 10), ' ');
  EXPECT_EQ(m.cells(10, 29, 51), " ROOKLINE Board Window ");
  for (int column = 28; column <= 52; ++column) {
    const bool inTitle = column >= 29 && column <= 51;
    // The bar covers the title and the one space at each end of it. The rest of the border has the
    // caller's 0x03 with the intensity bit added, 0x0B.
    EXPECT_EQ(m.attr(column, 10), inTitle ? 0x70 : 0x0B) << column;
  }
  EXPECT_EQ(m.ch(76, 12), ' ');
  EXPECT_EQ(m.ch(77, 12), 'x');
  EXPECT_EQ(m.ch(78, 12), 'y');
  // The frame leaves the output window on the interior with the cursor at its corner.
  EXPECT_EQ(m.video.cursorColumn(), 2);
  EXPECT_EQ(m.video.cursorRow(), 11);
  EXPECT_TRUE(board.frameDrawn);
  EXPECT_EQ(m.console.textAttribute(), 0x0B);  // intensity stays set
}

TEST(Windows, SelectingAgainRestoresTheCursorWithoutRedrawing) {
  HeadlessMachine m;
  WindowRecord message;
  DefineWindow(message, "ROOKLINE Message Window", 2, 2, 78, 8);
  SelectWindow(m.console, message);
  m.console.writeText("hello");
  // Must come before another window is selected, as the record is what brings the cursor back.
  // After "hello" that is column 6, row 1, counted within the window.
  StoreCursor(m.console, message);
  m.video.put(1, 1, 'Q', 0x07);  // scribble over the frame
  // This cell holds the 'e' of "hello", so a surviving Z proves that the interior was not blanked
  // again.
  m.video.put(3, 2, 'Z', 0x07);
  FullScreenWindow(m.console);
  SelectWindow(m.console, message);
  EXPECT_EQ(m.ch(1, 1), 'Q');
  EXPECT_EQ(m.ch(3, 2), 'Z');
  EXPECT_EQ(m.console.cursorColumn(), 6);
  EXPECT_EQ(m.console.cursorRow(), 1);
}

TEST(Windows, UntitledFrameAndSingleBox) {
  HeadlessMachine m;
  DrawFrame(m.console, 10, 5, 20, 6, "");
  for (int column = 10; column <= 20; ++column) {
    EXPECT_EQ(m.ch(column, 4), 0xCD);
    EXPECT_NE(m.attr(column, 4), 0x70);
  }
  // The corners are again the interior: 22 to 56 and 9 to 17 give a border on columns 21 and 57,
  // rows 8 and 18.
  DrawSingleBox(m.console, 22, 9, 56, 17);
  EXPECT_EQ(m.ch(21, 8), 0xDA);
  EXPECT_EQ(m.ch(57, 8), 0xBF);
  EXPECT_EQ(m.ch(21, 18), 0xC0);
  EXPECT_EQ(m.ch(57, 18), 0xD9);
  EXPECT_EQ(m.ch(40, 8), 0xC4);
  EXPECT_EQ(m.ch(21, 12), 0xB3);
}

TEST(Windows, PaintAttributePaintsCountPlusOneCells) {
  HeadlessMachine m;
  PaintAttribute(m.console, 10, 3, 0, 0x70);
  EXPECT_EQ(m.attr(9, 3), 0x07);
  EXPECT_EQ(m.attr(10, 3), 0x70);
  EXPECT_EQ(m.attr(11, 3), 0x07);
  // A count of 5 asks for six cells, columns 78 to 83. Painting ends at column 80 and does not
  // carry on into row 5.
  PaintAttribute(m.console, 78, 4, 5, 0x70);  // runs off the edge without writing past the screen
  EXPECT_EQ(m.attr(80, 4), 0x70);
  EXPECT_EQ(m.attr(1, 5), 0x07);
}

TEST(Windows, SaveAndRestoreCopyTheWholePageOnly) {
  HeadlessMachine m;
  m.console.setOutputWindow(5, 5, 30, 10);
  m.console.writeText("before");
  ScreenImage image;
  // The image takes in the full page whatever output window is set, so it can be restored under a
  // different one.
  SaveScreen(m.console, image);
  const int column = m.console.cursorColumn();
  m.console.setTextAttribute(0x4F);
  FullScreenWindow(m.console);
  m.console.clearWindow();
  RestoreScreen(m.console, image);
  EXPECT_EQ(m.cells(5, 5, 10), "before");
  EXPECT_EQ(m.console.textAttribute(), 0x4F);  // not part of the image
  // Restoring leaves the cursor where clearWindow put it; a caller that needs the old position
  // must keep it separately.
  EXPECT_NE(m.console.cursorColumn(), column);
  // Column comes before row here, the reverse of WriteAt: column 6 of row 5 is the second letter
  // of "before".
  EXPECT_EQ(ReadScreenChar(m.console, 6, 5), 'e');
}

}  // namespace
}  // namespace rookline::tui
