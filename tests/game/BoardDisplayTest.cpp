#include <gtest/gtest.h>

#include <vector>

#include "GameTestSupport.h"
#include "game/BoardDisplay.h"
#include "game/MoveExecution.h"
#include "game/NewGame.h"
#include "support/HeadlessGame.h"
#include "tui/Windows.h"

namespace rookline::game {
namespace {

using testing::HeadlessGame;

// One square as the redraw sends it: colour code, glyph, padded to the width.
std::string Sq(const std::string& code, unsigned glyph, int width = 3) {
  return code + Byte(glyph) + Spaces(width - 1);
}

// A board row: seven spaces, the rank number in the black-piece colour padded
// to four, the eight squares, then the panel entry (empty on the first row).
std::string Row(int rank, const std::string& squares, const std::string& panel = "") {
  return Spaces(7) + C0 + std::to_string(rank) + "   " + squares + panel;
}

std::string Panel(std::string_view label, std::string_view value) {
  return C0 + std::string(label) + C1 + std::string(value);
}

const std::string kMove = "                  Move : #";
const std::string kTurn = "         Player's Turn : ";
const std::string kLast = "             Last Move : ";
const std::string kOnline = "                Online : ";
const std::string kStarted = "          Game Started : ";
const std::string kLastDate = "        Last Move Date : ";
const std::string kSaveFile = "        Save File Name : ";

// Pieces from file a to h on the first and last ranks.
std::string BackRank(const std::string& code, bool fromH, int width = 3) {
  const unsigned aToH[] = {0xE3, 0x3F, 0x8C, 0x0F, 0x2B, 0x8C, 0x3F, 0xE3};
  std::string out;
  for (int i = 0; i < 8; ++i) out += Sq(code, aToH[fromH ? 7 - i : i], width);
  return out;
}

struct Board : HeadlessGame {
  Board() {
    NewGame(context());
    goOnline();
    tui::SelectWindow(station.console, station.toolkit.boardWindow);
    tui::SelectWindow(station.console, station.toolkit.messageWindow);
  }
};

TEST(DrawBoard, NewGameRedrawGoesOutByteForByte) {
  Board s;
  DrawBoard(s.context());

  const std::string pawns = Repeat(C0 + Byte(0x06) + "  ", 8);
  const std::string rank7 = Spaces(7) + C0 + "7   " + pawns + C0 + kMove + C1 + "1";
  ASSERT_EQ(rank7.size(), 73u);
  const std::string empty = Repeat(Sq(C0, 0xF9), 8);
  const std::vector<std::string> expected = {
      Frame + "  ",
      C1 + Spaces(19) + "Black",
      Row(8, BackRank(C0, false)),
      rank7,
      Row(6, empty, Panel(kTurn, "")),
      Row(5, empty, Panel(kLast, "")),
      Row(4, empty, Panel(kOnline, "Yes")),
      Row(3, empty, Panel(kStarted, "03/07/91")),
      Row(2, Repeat(Sq(C1, 0x06), 8), Panel(kLastDate, "")),
      Row(1, BackRank(C1, false), Panel(kSaveFile, "")),
      Spaces(45) + C0 + "White Player : " + C1,
      C0 + Spaces(11) + "a  b  c  d  e  f  g  h  " + Spaces(10) + C0 + "Black Player : " + C1,
      C1 + Spaces(19) + "White",
      C0 + Frame,
  };
  EXPECT_EQ(Lines(s.sent()), expected);
}

TEST(DrawBoard, WithBlackToMoveTheBoardTurnsOverAndTheLabelsSwap) {
  Board s;
  s.script.keys("Ann\rBob\r");
  EnterPlayerNames(s.context());
  ASSERT_TRUE(ExecuteMove(s.context(), ParseMove("E2E4")));
  s.sent();
  DrawBoard(s.context());

  const std::string e = Sq(C0, 0xF9);  // an empty square
  const std::string empty = Repeat(e, 8);
  const std::string wp = Sq(C1, 0x06), bp = Sq(C0, 0x06);
  const std::vector<std::string> expected = {
      Frame + "  ",
      C1 + Spaces(19) + "White",
      Row(1, BackRank(C1, true)),
      Row(2, wp + wp + wp + e + wp + wp + wp + wp, Panel(kMove, "1")),
      Row(3, empty, Panel(kTurn, "Bob")),
      Row(4, e + e + e + wp + e + e + e + e, Panel(kLast, "E2E4")),
      Row(5, empty, Panel(kOnline, "Yes")),
      Row(6, empty, Panel(kStarted, "03/07/91")),
      Row(7, Repeat(bp, 8), Panel(kLastDate, "03/07/91")),
      Row(8, BackRank(C0, true), Panel(kSaveFile, "")),
      Spaces(45) + C0 + "White Player : " + C1 + "Ann",
      C0 + Spaces(11) + "h  g  f  e  d  c  b  a  " + Spaces(10) + C0 + "Black Player : " + C1 +
          "Bob",
      C1 + Spaces(19) + "Black",
      C0 + Frame,
  };
  EXPECT_EQ(Lines(s.sent()), expected);
}

TEST(DrawBoard, TwoColumnSquaresAndLinesCutAtEightyBytes) {
  Board s;
  s.station.squareWidth = 2;
  s.game().whiteName = "ABCDEFGHIJKLMNOPQRST";  // 20 characters
  s.game().blackName = "Bo";
  s.game().saveFileName = "MYGAME01.RL";
  DrawBoard(s.context());

  const std::string empty = Repeat(Sq(C0, 0xF9, 2), 8);
  const std::string turnRow =
      Row(6, empty, Panel(kTurn, "ABCDEFGHIJKLMNOPQ"));  // the name's first 17 fit in 80 bytes
  ASSERT_EQ(turnRow.size(), 80u);
  const std::vector<std::string> expected = {
      Frame + "  ",
      C1 + Spaces(16) + "Black",
      Row(8, BackRank(C0, false, 2)),
      Row(7, Repeat(Sq(C0, 0x06, 2), 8), Panel(kMove, "1")),
      turnRow,
      Row(5, empty, Panel(kLast, "")),
      Row(4, empty, Panel(kOnline, "Yes")),
      Row(3, empty, Panel(kStarted, "03/07/91")),
      Row(2, Repeat(Sq(C1, 0x06, 2), 8), Panel(kLastDate, "")),
      Row(1, BackRank(C1, false, 2), Panel(kSaveFile, "MYGAME01")),
      Spaces(37) + C0 + "White Player : " + C1 + "ABCDEFGHIJKLMNOPQRST",
      C0 + Spaces(11) + "a b c d e f g h " + Spaces(10) + C0 + "Black Player : " + C1 + "Bo",
      C1 + Spaces(16) + "White",
      C0 + Frame,
  };
  EXPECT_EQ(Lines(s.sent()), expected);
}

TEST(DrawBoard, ScreenShowsGlyphsInPieceColoursWithTheColonsInOneColumn) {
  for (const int width : {3, 2}) {
    SCOPED_TRACE(width);
    Board s;
    s.station.line.call.wentOffline();
    s.station.squareWidth = std::int16_t(width);
    s.station.console.writeText("typed");
    DrawBoard(s.context());
    EXPECT_EQ(s.sent(), "");  // offline: nothing reaches the line

    // Board Window interior starts at screen column 2, row 11.
    const int labelColumn = 2 + (width == 3 ? 19 : 16);
    EXPECT_EQ(s.cells(12, 2, labelColumn + 4), Spaces(labelColumn - 2) + "Black");
    EXPECT_EQ(s.ch(9, 13), '8');    // rank numbers in window column 8
    EXPECT_EQ(s.ch(13, 13), 0xE3);  // first square in window column 12
    EXPECT_EQ(s.ch(13 + width, 13), 0x3F);
    EXPECT_EQ(s.attr(13, 13) & 0x0F, 2);  // Black pieces in the black-piece colour
    EXPECT_EQ(s.ch(13, 20), 0xE3);
    EXPECT_EQ(s.attr(13, 20) & 0x0F, 14);  // White pieces in the white-piece colour
    EXPECT_EQ(s.attr(13, 17) & 0x0F, 2);   // empty squares are in the black-piece colour
    EXPECT_EQ(s.ch(13, 22), 'a');
    const int colon = 1 + (width == 3 ? 59 : 51);
    for (int row = 14; row <= 22; ++row) EXPECT_EQ(s.ch(colon, row), ':') << row;
    EXPECT_EQ(s.cells(21, colon - 13, colon + 1), "White Player : ");
    EXPECT_EQ(s.cells(17, colon + 2, colon + 4), "No ");
    EXPECT_EQ(s.attr(colon + 2, 17) & 0x0F, 14);  // values in the white-piece colour
    EXPECT_EQ(s.attr(colon - 2, 17) & 0x0F, 2);   // labels in the black-piece colour
    EXPECT_EQ(s.cells(23, 2, labelColumn + 4), Spaces(labelColumn - 2) + "White");

    // Back in the Message Window at column 1 of the row it was on, in the
    // black-piece colour.
    EXPECT_EQ(s.station.console.outputWindowCorners().y1, 2);
    EXPECT_EQ(s.station.console.cursorColumn(), 1);
    EXPECT_EQ(s.station.console.cursorRow(), 1);
    EXPECT_EQ(s.station.console.textAttribute() & 0x0F, 2);
    EXPECT_EQ(s.cells(2, 2, 6), "typed");
  }
}

// Names of the longest a player can type: the panel shows as much of each
// as its line has room for in the Board Window, so no line wraps and the
// board keeps every row where it belongs; the record keeps the whole names.
TEST(DrawBoard, LongNamesAreCutToFitTheWindowAtEitherWidth) {
  struct Case {
    int width;
    bool whiteToMove;
    std::string whiteShown, blackShown, turnShown;
  } cases[] = {
      // The name lines leave 16 columns at width 3 (the window's last column
      // would wrap the line); the turn row keeps what fits in 80 bytes.
      {3, true, "WWWWWWWWWWWWWWWW", "BBBBBBBBBBBBBBBB", "WWWWWWWWW"},
      {3, false, "WWWWWWWWWWWWWWWW", "BBBBBBBBBBBBBBBB", "BBBBBBBBB"},
      {2, true, std::string(20, 'W'), std::string(20, 'B'), std::string(17, 'W')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "width " << c.width << " white to move " << c.whiteToMove);
    Board s;
    s.station.squareWidth = std::int16_t(c.width);
    s.game().whiteName = std::string(20, 'W');
    s.game().blackName = std::string(20, 'B');
    s.game().whiteToMove = c.whiteToMove ? 1 : 0;
    DrawBoard(s.context());

    const int colon = 1 + (c.width == 3 ? 59 : 51);
    const int labelColumn = 2 + (c.width == 3 ? 19 : 16);
    EXPECT_EQ(s.cells(12, labelColumn, labelColumn + 4), c.whiteToMove ? "Black" : "White");
    EXPECT_EQ(s.cells(13, 9, 9), c.whiteToMove ? "8" : "1");
    EXPECT_EQ(s.cells(15, colon + 2, 78), c.turnShown + Spaces(77 - colon - c.turnShown.size()));
    EXPECT_EQ(s.cells(21, colon + 2, 78), c.whiteShown + Spaces(77 - colon - c.whiteShown.size()));
    EXPECT_EQ(s.cells(22, colon + 2, 78), c.blackShown + Spaces(77 - colon - c.blackShown.size()));
    EXPECT_EQ(s.cells(23, labelColumn, labelColumn + 4), c.whiteToMove ? "White" : "Black");
    EXPECT_EQ(s.cells(24, 2, 78), Spaces(77));
    // The other station is sent the same lines.
    const auto lines = Lines(s.sent());
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_TRUE(lines[10].ends_with(C1 + c.whiteShown)) << lines[10];
    EXPECT_TRUE(lines[11].ends_with(C1 + c.blackShown)) << lines[11];
    EXPECT_EQ(s.game().whiteName, std::string(20, 'W'));
    EXPECT_EQ(s.game().blackName, std::string(20, 'B'));
  }
}

// What is on stays in view: with the referee on, the first row printed
// (which has no entry otherwise) says so; while the call is a private line,
// the Online entry says that instead. Both go out in the frame, so the other
// station shows them too; with neither, the bytes are as ever.
TEST(DrawBoard, ThePanelSaysWhenTheRefereeIsOnAndWhenTheLineIsPrivate) {
  const std::string kReferee = "               Referee : ";
  const std::string kPrivate = "          Private line : ";
  for (const int width : {3, 2}) {
    for (const bool referee : {false, true}) {
      for (const bool privateLine : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "width " << width << " referee " << referee
                                          << " private " << privateLine);
        Board s;
        s.station.squareWidth = std::int16_t(width);
        s.station.refereeOn = referee;
        s.device.privateCall = privateLine;
        DrawBoard(s.context());
        const auto lines = Lines(s.sent());
        ASSERT_EQ(lines.size(), 14u);
        const std::string empty = Repeat(Sq(C0, 0xF9, width), 8);
        EXPECT_EQ(lines[2], Row(8, BackRank(C0, false, width)) +
                                (referee ? Panel(kReferee, "On") : std::string()));
        EXPECT_EQ(lines[6], Row(4, empty, privateLine ? Panel(kPrivate, "Yes") : Panel(kOnline, "Yes")));
        for (const auto& line : lines) EXPECT_LE(line.size(), 80u) << line;
        // On this station's screen too, the colon where the others stand.
        const int colon = 1 + (width == 3 ? 59 : 51);
        EXPECT_EQ(s.cells(13, colon - 8, colon + 3), referee ? "Referee : On" : Spaces(12));
        EXPECT_EQ(s.cells(17, colon - 13, colon + 4),
                  privateLine ? "Private line : Yes" : "      Online : Yes");
      }
    }
  }
}

// A private line that has fallen is no call: Online says No, as ever.
TEST(DrawBoard, AfterAPrivateCallFallsOnlineSaysNo) {
  Board s;
  s.device.privateCall = true;
  s.station.line.call.wentOffline();
  DrawBoard(s.context());
  const int colon = 1 + 59;
  EXPECT_EQ(s.cells(17, colon - 13, colon + 3), "      Online : No");
}

// ROOKLINE_BOARD: this station's screen shows the board from the side its
// player chose, at either width and whoever is to move; the line carries the
// same bytes whatever the choice (the side to move at the bottom), so the
// other station and the robot see what they always saw.
TEST(DrawBoard, EachFacingShowsItsSideBelowAndSendsTheBoardAsEver) {
  using platform::BoardFacing;
  for (const int width : {3, 2}) {
    for (const bool whiteToMove : {true, false}) {
      for (const BoardFacing facing : {BoardFacing::Turn, BoardFacing::White, BoardFacing::Black}) {
        SCOPED_TRACE(::testing::Message() << "width " << width << " white to move " << whiteToMove
                                          << " facing " << int(facing));
        Board s;
        s.station.squareWidth = std::int16_t(width);
        s.script.keys("Ann\rBob\r");
        EnterPlayerNames(s.context());
        if (!whiteToMove) {
          ASSERT_TRUE(ExecuteMove(s.context(), ParseMove("E2E4")));
        }
        DrawBoard(s.context());
        const std::string asEver = s.sent();
        const std::string screenAsEver = s.screenText();
        s.station.boardFacing = facing;
        DrawBoard(s.context());
        EXPECT_EQ(s.sent(), asEver) << "the line carries the board as ever";

        const bool whiteBelow =
            facing == BoardFacing::White || (facing == BoardFacing::Turn && whiteToMove);
        if (whiteBelow == whiteToMove) {
          EXPECT_EQ(s.screenText(), screenAsEver);
        }
        const int labelColumn = 2 + (width == 3 ? 19 : 16);
        EXPECT_EQ(s.cells(12, labelColumn, labelColumn + 4), whiteBelow ? "Black" : "White");
        EXPECT_EQ(s.cells(23, labelColumn, labelColumn + 4), whiteBelow ? "White" : "Black");
        for (int printed = 0; printed < 8; ++printed)
          EXPECT_EQ(s.ch(9, 13 + printed), whiteBelow ? '8' - printed : '1' + printed);
        std::string letters;
        for (int file = 0; file < 8; ++file) letters += char(s.ch(13 + file * width, 22));
        EXPECT_EQ(letters, whiteBelow ? "abcdefgh" : "hgfedcba");
        // White's king on e1, in the white-piece colour.
        const int kingColumn = 13 + width * (whiteBelow ? 4 : 3), kingRow = whiteBelow ? 20 : 13;
        EXPECT_EQ(s.ch(kingColumn, kingRow), 0x2B);
        EXPECT_EQ(s.attr(kingColumn, kingRow) & 0x0F, 14);
        // The panel stays where it stands, and says whose turn it is.
        const int colon = 1 + (width == 3 ? 59 : 51);
        EXPECT_EQ(s.cells(14, colon - 5, colon + 3), "Move : #1");
        EXPECT_EQ(s.cells(15, colon + 2, colon + 4), whiteToMove ? "Ann" : "Bob");
        EXPECT_EQ(s.cells(21, colon + 2, colon + 4), "Ann");
        EXPECT_EQ(s.cells(22, colon + 2, colon + 4), "Bob");
      }
    }
  }
}

TEST(Announce, FramesTheTextBetweenTwoRulesWithABellOnBothStations) {
  Board s;
  Announce(s.context(), "There is no turn to take back.");
  const std::string rule(74, '-');
  EXPECT_EQ(s.sent(), " " + CR + "\x07" + C0 + rule + C1 + CR + "  There is no turn to take back." +
                          CR + C0 + rule + CR);
  EXPECT_EQ(s.rings(), 1);
  EXPECT_EQ(s.cells(3, 2, 76), rule + " ");
  EXPECT_EQ(s.cells(4, 2, 34), "  There is no turn to take back. ");
  EXPECT_EQ(s.attr(4, 4) & 0x0F, 14);
  EXPECT_EQ(s.attr(2, 3) & 0x0F, 2);
  EXPECT_EQ(s.cells(5, 2, 76), rule + " ");
  EXPECT_EQ(s.station.console.textAttribute() & 0x0F, 2);

  // A long text keeps its first 78 characters.
  Announce(s.context(), std::string(100, 'x'));
  EXPECT_EQ(Lines(s.sent())[2], "  " + std::string(78, 'x'));
}

TEST(BoardDisplay, FileLetterAndMoveText) {
  EXPECT_EQ(FileLetter(1, true), 'A');
  EXPECT_EQ(FileLetter(8, true), 'H');
  EXPECT_EQ(FileLetter(1, false), 'a');
  EXPECT_EQ(FileLetter(8, false), 'h');
  EXPECT_EQ(FileLetter(0, true), '0');
  EXPECT_EQ(FileLetter(9, false), '0');
  EXPECT_EQ(MoveText(HalfMove{}), "");
  EXPECT_EQ(MoveText(HalfMove{5, 2, 5, 4, {EmptyGlyph, 0}}), "E2E4");
  EXPECT_EQ(MoveText(HalfMove{5, 1, 7, 1, {EmptyGlyph, 0}}), "E1G1");
  EXPECT_EQ(MoveText(HalfMove{8, 7, 1, 2, {PawnGlyph, 1}}), "H7A2");
}

}  // namespace
}  // namespace rookline::game
