/*
 * Checks how edits to video memory become terminal output, at two levels. One test hands screen
 * snapshots straight to TerminalChanges and reads the span reported for each row. The others share
 * a fixture whose TerminalDisplay draws into a recording writer: they edit video memory or the
 * terminal size, call present, and read what was recorded, clearing it first where only the next
 * step matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/TerminalDisplay.h"
#include "support/FakeClock.h"

namespace rookline::platform {

using ::rookline::testing::FakeClock;
namespace {

using std::chrono::milliseconds;

// Records what the display hands to the terminal.
struct RecordingWriter final : TerminalWriter {
  struct Cells {
    int row, column;
    std::vector<ShownCell> cells;
  };
  // Both size() and measure() return this, so a test resizes the terminal by assigning it and then
  // calling display.resized().
  TerminalSize current{25, 80};
  std::vector<Cells> drawn;
  std::vector<std::string> notices;
  int flushes = 0, repaints = 0, cursorColumn = 0, cursorRow = 0;

  TerminalSize size() const override { return current; }
  TerminalSize measure() override { return current; }
  void drawCells(int row, int column, std::span<const ShownCell> cells) override {
    // The cells are copied out of the span, so the record does not depend on the caller's buffer
    // after the call.
    drawn.push_back({row, column, {cells.begin(), cells.end()}});
  }
  void placeCursor(int column, int row) override {
    cursorColumn = column;
    cursorRow = row;
  }
  void flush() override { ++flushes; }
  void repaintAll() override { ++repaints; }
  void showNotice(std::string_view text) override { notices.emplace_back(text); }
  void bell() override {}

  int cellsDrawn() const {
    int n = 0;
    for (const auto& c : drawn) n += int(c.cells.size());
    return n;
  }
  // Leaves notices, repaints and the cursor position alone, so those carry over from earlier steps
  // of the test.
  void forget() {
    drawn.clear();
    flushes = 0;
  }
};

// The screen as a terminal with no piece style shows it.
ShownScreen Shown(const VideoMemory& video) {
  static const PieceMarks kNone{};
  ShownScreen screen;
  ShowScreen(video, kNone, PieceStyle::Pc, screen);
  return screen;
}
CursorPlace Cursor(const VideoMemory& video) {
  return {video.cursorColumn(), video.cursorRow()};
}

struct DisplayFixture : ::testing::Test {
  VideoMemory video;
  RecordingWriter writer;
  // Must stay below video and writer: members are constructed in declaration order, and the
  // display is built from both.
  TerminalDisplay display{video, writer};

  void presentLater() { display.present(); }
};

TEST(TerminalChanges, ReportsTheSpanOfChangedCellsPerRow) {
  VideoMemory video;
  TerminalChanges changes;
  auto damage = changes.take(Shown(video), Cursor(video));
  for (const RowSpan& span : damage) EXPECT_EQ(span.width(), 80);  // nothing presented yet

  // take also remembers the screen and cursor it was given, so the same pair is no longer pending.
  EXPECT_FALSE(changes.pending(Shown(video), Cursor(video)));
  video.put(10, 3, 'x', 0x07);   // character only
  video.putAttr(70, 3, 0x1F);    // attribute only
  video.put(80, 25, 'z', 0x4E);  // the bottom right cell
  video.put(5, 7, ' ', 0x07);    // rewritten as it was: no change
  EXPECT_TRUE(changes.pending(Shown(video), Cursor(video)));
  damage = changes.take(Shown(video), Cursor(video));
  for (int row = 1; row <= 25; ++row) {
    // Rows count from 1 and the spans from 0, so row 3 is damage[2].
    const RowSpan span = damage[std::size_t(row - 1)];
    if (row == 3) {
      // A row has a single span, so the edits at 10 and 70 give 10 to 70, with the untouched
      // columns between them included.
      EXPECT_EQ(span.first, 10);
      EXPECT_EQ(span.last, 70);
    } else if (row == 25) {
      EXPECT_EQ(span.first, 80);
      EXPECT_EQ(span.last, 80);
    } else {
      EXPECT_TRUE(span.empty()) << row;
    }
  }
  EXPECT_FALSE(changes.pending(Shown(video), Cursor(video)));

  video.setCursor(4, 4);
  // A cursor move alone is pending although each row's span comes back empty.
  EXPECT_TRUE(changes.pending(Shown(video), Cursor(video)));
  for (const RowSpan& span : changes.take(Shown(video), Cursor(video))) EXPECT_TRUE(span.empty());

  changes.invalidate();
  for (const RowSpan& span : changes.take(Shown(video), Cursor(video))) EXPECT_EQ(span.width(), 80);
}

TEST_F(DisplayFixture, SendsOnlyWhatChangedAndPlacesTheCursor) {
  display.present();
  // 80 columns by 25 rows.
  EXPECT_EQ(writer.cellsDrawn(), 2000);
  EXPECT_EQ(writer.flushes, 1);

  writer.forget();
  presentLater();
  EXPECT_EQ(writer.flushes, 0);  // an unchanged screen costs nothing

  video.put(12, 5, 0x82, 0x1E);
  video.setCursor(13, 5);
  presentLater();
  // Stops the test here if nothing was drawn, before drawn[0] is read.
  ASSERT_EQ(writer.drawn.size(), 1u);
  EXPECT_EQ(writer.drawn[0].row, 5);
  EXPECT_EQ(writer.drawn[0].column, 12);
  EXPECT_EQ(writer.drawn[0].cells, (std::vector<ShownCell>{{0x82, 0x1E, PieceSide::None}}));
  EXPECT_EQ(writer.cursorColumn, 13);
  EXPECT_EQ(writer.cursorRow, 5);

  writer.forget();
  video.setCursor(1, 25);  // the cursor alone moves
  presentLater();
  EXPECT_TRUE(writer.drawn.empty());
  EXPECT_EQ(writer.flushes, 1);
  EXPECT_EQ(writer.cursorRow, 25);
}

TEST_F(DisplayFixture, PresentsAtOnceHoweverSoonAfterTheLast) {
  // Pacing is the waiter's: a present the display is asked for goes out.
  display.present();
  writer.forget();
  video.put(1, 1, 'a', 0x07);
  display.present();
  EXPECT_EQ(writer.flushes, 1);
  video.put(2, 1, 'b', 0x07);
  display.present();
  EXPECT_EQ(writer.flushes, 2);
  ASSERT_EQ(writer.drawn.size(), 2u);
  // Only the 'b': the 'a' went out with the present before.
  EXPECT_EQ(writer.drawn[1].cells.size(), 1u);
}

TEST_F(DisplayFixture, TooSmallTerminalGetsANoticeAndThenTheWholeScreen) {
  // One row short; the spare columns do not make up for it.
  writer.current = {24, 100};
  display.resized();
  EXPECT_FALSE(display.fits());
  display.present();
  display.present();
  ASSERT_EQ(writer.notices.size(), 1u);  // shown once per size
  EXPECT_NE(writer.notices[0].find("80 columns and 25 rows"), std::string::npos);
  EXPECT_NE(writer.notices[0].find("100 columns and 24 rows"), std::string::npos);
  EXPECT_EQ(writer.flushes, 0);

  writer.current = {30, 79};
  display.resized();
  display.present();
  EXPECT_EQ(writer.notices.size(), 2u);

  writer.current = {30, 120};  // larger than needed: the screen at the top left
  display.resized();
  display.present();
  EXPECT_TRUE(display.fits());
  // The record was never cleared here, so exactly 2000 also shows that no cells were drawn while
  // the terminal was too small.
  EXPECT_EQ(writer.cellsDrawn(), 2000);
  EXPECT_EQ(writer.drawn.front().row, 1);
  EXPECT_EQ(writer.drawn.front().column, 1);
}

TEST_F(DisplayFixture, ResizeRedrawsEverythingAtOnce) {
  display.present();
  writer.forget();
  video.put(1, 1, 'a', 0x07);
  display.resized();  // within the frame interval, still at once
  display.present();
  // One cell changed, yet all 2000 go out because of the resize.
  EXPECT_EQ(writer.cellsDrawn(), 2000);
  EXPECT_GE(writer.repaints, 1);
}

}  // namespace
}  // namespace rookline::platform
