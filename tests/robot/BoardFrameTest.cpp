// Boards read back from the frames a Local Node draws: both orientations,
// both square widths, long names cut by the line, and frames that hold
// something else (the move list) or are damaged.
#include <gtest/gtest.h>

#include "game/MoveList.h"
#include "robot/BoardFrame.h"
#include "robot/RobotFrames.h"

namespace rookline::robot {
namespace {

using game::Piece;
using testing::ReadOneBoard;
using testing::RecordingLocal;

struct FrameCase {
  const char* name;
  std::vector<std::string> moves;  // played at the Local before the redraw
  int squareWidth;
  std::string whiteName, blackName;
  std::string expectedFen;  // placement and side to move
  std::string expectedLastMove;
};

// The first two fields of the position's Forsyth-Edwards notation.
std::string PlacementAndSide(const game::ChessPosition& position) {
  const std::string fen = position.toFen();
  return fen.substr(0, fen.find(' ', fen.find(' ') + 1));
}

class BoardFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(BoardFrames, ReadBackAsDrawn) {
  const FrameCase& c = GetParam();
  RecordingLocal recording;
  recording.local.station.squareWidth = std::int16_t(c.squareWidth);
  recording.local.game().whiteName = c.whiteName;
  recording.local.game().blackName = c.blackName;
  for (const auto& move : c.moves) recording.play(move);
  const auto board = ReadOneBoard(recording.board());
  ASSERT_TRUE(board.has_value());
  ASSERT_TRUE(board->position.has_value());
  EXPECT_EQ(PlacementAndSide(*board->position), c.expectedFen);
  EXPECT_EQ(board->squareWidth, c.squareWidth);
  if (c.expectedLastMove.empty())
    EXPECT_FALSE(board->lastMove.has_value());
  else
    EXPECT_EQ(board->lastMove, game::ParseMove(c.expectedLastMove));
}

const std::string kLong = "Abcdefghijklmnopqrst";  // 20 characters, the most a name holds

INSTANTIATE_TEST_SUITE_P(
    Local, BoardFrames,
    ::testing::Values(
        FrameCase{"NewGameWide", {}, 3, "", "", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", ""},
        FrameCase{"NewGameNarrow", {}, 2, "", "", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", ""},
        FrameCase{"BlackToMoveWide", {"e2e4"}, 3, "Ann", "Bob",
                  "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b", "E2E4"},
        FrameCase{"BlackToMoveNarrow", {"e2e4"}, 2, "Ann", "Bob",
                  "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b", "E2E4"},
        FrameCase{"LongNamesWide", {"e2e4", "c7c5", "g1f3"}, 3, kLong, kLong,
                  "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b", "G1F3"},
        FrameCase{"LongNamesNarrowWhiteToMove", {"e2e4", "c7c5"}, 2, kLong, kLong,
                  "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w", "C7C5"},
        FrameCase{"CastledAndCaptured", {"e2e4", "d7d5", "e4d5", "d8d5", "g1f3", "c8g4", "f1e2",
                                         "b8c6", "e1g1"},
                  3, "", "", "r3kbnr/ppp1pppp/2n5/3q4/6b1/5N2/PPPPBPPP/RNBQ1RK1 b", "E1G1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoardFrame, AMoveListInPlaceOfTheBoardIsNoBoard) {
  RecordingLocal recording;
  recording.play("e2e4");
  recording.play("e7e5");
  recording.local.sent();
  game::ListMoves(recording.local.context());
  const std::string list = recording.local.sent();
  ASSERT_FALSE(list.empty());
  const auto events = testing::ReadCall(list);
  bool sawFrame = false;
  for (const auto& event : events) {
    if (event.kind != CallEvent::Kind::Frame) continue;
    sawFrame = true;
    EXPECT_FALSE(ReadBoardFrame(event.frame).has_value());
  }
  EXPECT_TRUE(sawFrame);
}

TEST(BoardFrame, DamagedBoardsAreNoBoards) {
  RecordingLocal recording;
  const std::string whole = recording.board();
  ASSERT_TRUE(ReadOneBoard(whole).has_value());
  // One line short: the frame closes before the bottom label.
  const std::size_t lastLine = whole.rfind('\r', whole.size() - 4);
  std::string shortened = whole.substr(0, lastLine) + whole.substr(whole.size() - 2);
  EXPECT_FALSE(ReadOneBoard(shortened).has_value());
  // A square holding a byte that is no piece.
  std::string strange = whole;
  strange[strange.find(char(game::PawnGlyph))] = 'x';
  EXPECT_FALSE(ReadOneBoard(strange).has_value());
  // A top label that does not match the orientation.
  std::string turned = whole;
  turned.replace(turned.find("Black"), 5, "White");
  EXPECT_FALSE(ReadOneBoard(turned).has_value());
}

TEST(BoardFrame, PiecesTakeTheirSideFromTheColourTheyAreDrawnIn) {
  RecordingLocal recording;
  const auto board = ReadOneBoard(recording.board());
  ASSERT_TRUE(board.has_value() && board->position.has_value());
  const game::Placement& placement = board->position->placement();
  EXPECT_EQ(placement[game::PlacementIndex(5, 1)], (game::PlacedPiece{Piece::King, true}));
  EXPECT_EQ(placement[game::PlacementIndex(4, 8)], (game::PlacedPiece{Piece::Queen, false}));
  EXPECT_EQ(placement[game::PlacementIndex(4, 4)], (game::PlacedPiece{Piece::None, false}));
}

}  // namespace
}  // namespace rookline::robot
