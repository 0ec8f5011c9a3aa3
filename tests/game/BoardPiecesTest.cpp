// The pieces a terminal draws in the player's piece style are found on the
// board as both stations draw it, and nowhere else.
#include <gtest/gtest.h>

#include "GameTestSupport.h"
#include "game/BoardDisplay.h"
#include "game/BoardPieces.h"
#include "game/NewGame.h"
#include "support/HeadlessGame.h"
#include "tui/Windows.h"

namespace rookline::game {
namespace {

using platform::PieceKind;
using platform::PieceMark;
using platform::PieceMarks;
using platform::PieceSide;

struct Board : testing::HeadlessGame {
  explicit Board(int width) {
    NewGame(context());
    station.squareWidth = std::int16_t(width);
    tui::SelectWindow(station.console, station.toolkit.boardWindow);
    tui::SelectWindow(station.console, station.toolkit.messageWindow);
    DrawBoard(context());
  }
  PieceMarks find() {
    PieceMarks marks{};
    FindBoardPieces(video, station.toolkit.boardWindow, station.config.whiteColour,
                    station.config.blackColour, marks);
    return marks;
  }
  int count(const PieceMarks& marks, PieceSide side) {
    int n = 0;
    for (const PieceMark& mark : marks) n += mark.side == side;
    return n;
  }
};

TEST(BoardPieces, EveryPieceOfANewGameAtEitherSquareWidthAndNothingElse) {
  for (const int width : {3, 2}) {
    SCOPED_TRACE(width);
    Board s(width);
    const PieceMarks marks = s.find();
    EXPECT_EQ(s.count(marks, PieceSide::White), 16);
    EXPECT_EQ(s.count(marks, PieceSide::Black), 16);
    // White below, as the player to move sees it: rank 8 on row 13.
    const auto at = [&](int file, int row) {
      return marks[platform::CellIndex(13 + (file - 1) * width, row)];
    };
    EXPECT_EQ(at(1, 13), (PieceMark{PieceSide::Black, PieceKind::Rook}));
    EXPECT_EQ(at(2, 13), (PieceMark{PieceSide::Black, PieceKind::Knight}));
    EXPECT_EQ(at(4, 13), (PieceMark{PieceSide::Black, PieceKind::Queen}));
    EXPECT_EQ(at(5, 13), (PieceMark{PieceSide::Black, PieceKind::King}));
    EXPECT_EQ(at(3, 14), (PieceMark{PieceSide::Black, PieceKind::Pawn}));
    EXPECT_EQ(at(5, 20), (PieceMark{PieceSide::White, PieceKind::King}));
    EXPECT_EQ(at(6, 20), (PieceMark{PieceSide::White, PieceKind::Bishop}));
    EXPECT_EQ(at(1, 16), PieceMark{}) << "an empty square";
  }
}

TEST(BoardPieces, ACoveredRowSameColoursOrTextElsewhereKeepTheirGlyphs) {
  {
    // A pop-up over part of the back rank: that row is no rank any more.
    Board s(3);
    s.video.put(20, 13, 'x', 0x70);
    const PieceMarks marks = s.find();
    EXPECT_EQ(s.count(marks, PieceSide::Black), 8) << "the pawns only";
    EXPECT_EQ(s.count(marks, PieceSide::White), 16);
  }
  {
    // Both sides in one colour: they cannot be told apart.
    Board s(3);
    s.station.config.blackColour = s.station.config.whiteColour;
    const PieceMarks marks = s.find();
    EXPECT_EQ(s.count(marks, PieceSide::White) + s.count(marks, PieceSide::Black), 0);
  }
  {
    // A '+' and a '?' in the white-piece colour in the Message Window are
    // text, not a king and a knight.
    Board s(3);
    s.video.put(5, 4, '+', std::uint8_t(s.station.config.whiteColour));
    s.video.put(6, 4, '?', std::uint8_t(s.station.config.whiteColour));
    const PieceMarks marks = s.find();
    EXPECT_EQ(marks[platform::CellIndex(5, 4)], PieceMark{});
    EXPECT_EQ(marks[platform::CellIndex(6, 4)], PieceMark{});
  }
}

}  // namespace
}  // namespace rookline::game
