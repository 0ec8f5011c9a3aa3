// The game as the robot follows it from board to board: the moves it keeps,
// the moves it may play (queen promotions only; en passant only with the
// Local's referee on), boards no legal game reaches, and the game's end.
#include <gtest/gtest.h>

#include <algorithm>

#include "robot/RobotGame.h"

namespace rookline::robot {
namespace {

using game::ChessMove;
using game::ChessPosition;

// The board a Local draws where the pieces stand, with the panel's last
// move, as the robot reads it from the frame.
FramedPosition BoardOf(const game::Placement& placement, bool whiteToMove,
                       const std::string& lastMove = "") {
  FramedPosition board;
  board.whiteToMove = whiteToMove;
  if (!lastMove.empty()) board.lastMove = game::ParseMove(lastMove);
  board.position = ChessPosition::fromBoard(placement, whiteToMove, board.lastMove);
  return board;
}
FramedPosition BoardOf(const ChessPosition& position, const std::string& lastMove = "") {
  return BoardOf(position.placement(), position.whiteToMove(), lastMove);
}

ChessPosition Position(const std::string& fen) {
  const auto position = ChessPosition::fromFen(fen);
  EXPECT_TRUE(position.has_value()) << fen;
  return position.value_or(ChessPosition::start());
}

// A Local's game: plays legal moves and shows each board to the robot.
struct Game {
  explicit Game(RobotGame& robot, ChessPosition start = ChessPosition::start())
      : robot(robot), position(start) {}
  BoardReading show() { return robot.see(BoardOf(position, last)); }
  BoardReading play(const std::string& move) {
    for (const ChessMove& legal : position.legalMoves()) {
      if (EngineMoveText(legal) != move && EngineMoveText(legal) != move + "q") continue;
      position.play(legal);
      last = move.substr(0, 4);
      std::transform(last.begin(), last.end(), last.begin(), ::toupper);
      return show();
    }
    ADD_FAILURE() << move << " is not legal here";
    return {};
  }
  RobotGame& robot;
  ChessPosition position;
  std::string last;
};

bool Allows(const RobotGame& robot, const std::string& move) {
  const auto moves = robot.playableMoves();
  return std::find(moves.begin(), moves.end(), move) != moves.end();
}

TEST(RobotGame, FollowsTheMovesAndAnswersOnItsTurn) {
  RobotGame robot(false);
  Game game(robot);
  EXPECT_EQ(game.show().standing, Standing::TheirTurn);
  const auto reading = game.play("e2e4");
  EXPECT_EQ(reading.standing, Standing::OurTurn);
  EXPECT_EQ(robot.movesSinceBase(), std::vector<std::string>{"e2e4"});
  EXPECT_EQ(robot.baseFen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_EQ(robot.playableMoves().size(), 20u);
  // The same board drawn again changes nothing.
  EXPECT_TRUE(game.show().sameBoard);
  EXPECT_EQ(robot.movesSinceBase().size(), 1u);
}

TEST(RobotGame, AKingThatWentAndCameBackHasLostItsCastling) {
  RobotGame robot(true);
  Game game(robot, Position("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1"));
  game.show();
  EXPECT_TRUE(Allows(robot, "e1g1"));
  game.play("e1f1");
  game.play("a7a6");
  game.play("f1e1");
  EXPECT_EQ(game.play("a6a5").standing, Standing::OurTurn);
  // The board alone would allow it; the moves kept say the right is gone.
  EXPECT_FALSE(Allows(robot, "e1g1"));
  EXPECT_FALSE(Allows(robot, "e1c1"));
}

TEST(RobotGame, MovesTakenBackAreForgotten) {
  RobotGame robot(false);
  Game game(robot);
  game.show();
  game.play("e2e4");
  game.play("e7e5");
  game.play("g1f3");
  ASSERT_EQ(robot.movesSinceBase().size(), 3u);
  // The Local takes White's move back: the board of two moves ago.
  game.position = Position("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2");
  game.last = "E7E5";
  EXPECT_EQ(game.show().standing, Standing::TheirTurn);
  EXPECT_EQ(robot.movesSinceBase(), (std::vector<std::string>{"e2e4", "e7e5"}));
}

struct Restriction {
  const char* name;
  const char* fen;
  const char* lastMove;  // on the panel
  bool refereeOn;
  std::vector<std::string> allowed, refused;
};

class Restrictions : public ::testing::TestWithParam<Restriction> {};

TEST_P(Restrictions, OnlyMovesTheLocalCarriesOutAsChess) {
  const Restriction& r = GetParam();
  RobotGame robot(Position(r.fen).whiteToMove());
  robot.setRefereeOn(r.refereeOn);
  ASSERT_EQ(robot.see(BoardOf(Position(r.fen), r.lastMove)).standing, Standing::OurTurn);
  for (const auto& move : r.allowed) EXPECT_TRUE(Allows(robot, move)) << move;
  for (const auto& move : r.refused) EXPECT_FALSE(Allows(robot, move)) << move;
}

INSTANTIATE_TEST_SUITE_P(
    Moves, Restrictions,
    ::testing::Values(
        Restriction{"PromotionToAQueenOnly", "8/4P3/8/8/8/2k5/8/K7 w - - 0 1", "", false,
                    {"e7e8q"}, {"e7e8r", "e7e8b", "e7e8n", "e7e8"}},
        Restriction{"EnPassantWithTheReferee", "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "D7D5", true,
                    {"e5d6", "e5e6"}, {}},
        Restriction{"NoEnPassantWithoutTheReferee", "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "D7D5",
                    false, {"e5e6"}, {"e5d6"}},
        Restriction{"NoEnPassantAfterAnotherMove", "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "E8E7", true,
                    {"e5e6"}, {"e5d6"}},
        Restriction{"CastlingWhereKingAndRookStand", "r3k2r/8/8/8/8/8/8/R3K2R b - - 0 1", "", false,
                    {"e8g8", "e8c8"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnreachableCase {
  const char* name;
  const char* placement;  // with the side to move
};

class Unreachable : public ::testing::TestWithParam<UnreachableCase> {};

TEST_P(Unreachable, IsSaidAndPlayResumesOnAReachableBoard) {
  RobotGame robot(false);
  // Build the strange board square by square from the placement.
  const std::string placement = GetParam().placement;
  int rank = 8, file = 1;
  game::Placement squares{};
  for (std::size_t i = 0; i < placement.size() && placement[i] != ' '; ++i) {
    const char c = placement[i];
    if (c == '/') {
      --rank, file = 1;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
    } else {
      const auto kind = std::string_view("pnbrqk").find(char(c | 0x20));
      squares[std::size_t((rank - 1) * 8 + file - 1)] = {game::Piece(kind + 1), c < 'a'};
      ++file;
    }
  }
  const FramedPosition board = BoardOf(squares, placement.back() == 'w');
  EXPECT_EQ(robot.see(board).standing, Standing::Unreachable);
  EXPECT_TRUE(robot.see(board).sameBoard);
  // The Local takes the move back to a board the rules reach.
  const auto reachable =
      BoardOf(Position("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"));
  EXPECT_EQ(robot.see(reachable).standing, Standing::OurTurn);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, Unreachable,
    ::testing::Values(
        UnreachableCase{"KingTaken", "rnbq1bnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b"},
        UnreachableCase{"PawnOnTheLastRank", "rnbqkbnP/pppppppp/8/8/8/8/PPPPPPP1/RNBQKBNR b"},
        UnreachableCase{"SideThatMovedIsInCheck", "rnbqkbnr/pppp1ppp/8/8/8/8/PPPPqPPP/RNBQKBNR b"},
        UnreachableCase{"TwoWhiteKings", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBKKBNR b"},
        // The referee's rule: a second queen needs a pawn gone.
        UnreachableCase{"PromotedWithNoPawnGone", "rnbqkbnr/pppppppp/8/8/4Q3/8/PPPPPPPP/R1BQKBNR b"},
        UnreachableCase{"NinePawns", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPPPPPP/RNB1KBNR b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RobotGame, AKnightThatJumpedAnywhereStartsAGameFromTheBoard) {
  RobotGame robot(false);
  Game game(robot);
  game.show();
  // g1 to g4 is no knight's move, but the board is one a game can reach.
  game.position = Position("rnbqkbnr/pppppppp/8/8/6N1/8/PPPPPPPP/RNBQKB1R b KQkq - 0 1");
  game.last = "G1G4";
  EXPECT_EQ(game.show().standing, Standing::OurTurn);
  EXPECT_EQ(robot.baseFen(), "rnbqkbnr/pppppppp/8/8/6N1/8/PPPPPPPP/RNBQKB1R b KQkq - 0 1");
  EXPECT_TRUE(robot.movesSinceBase().empty());
}

struct EndingCase {
  const char* name;
  const char* fen;
  const char* said;
};

class Endings : public ::testing::TestWithParam<EndingCase> {};

TEST_P(Endings, AreSaidAndNotPlayedOn) {
  const EndingCase& e = GetParam();
  RobotGame robot(Position(e.fen).whiteToMove());
  const auto reading = robot.see(BoardOf(Position(e.fen)));
  EXPECT_EQ(reading.standing, Standing::Over);
  EXPECT_EQ(reading.ending, e.said);
}

INSTANTIATE_TEST_SUITE_P(
    Games, Endings,
    ::testing::Values(
        EndingCase{"ScholarsMate", "r1bqkb1r/pppp1Qpp/2n2n2/4p3/2B1P3/8/PPPP1PPP/RNB1K1NR b KQkq - 0 4",
                   "Checkmate: White wins."},
        EndingCase{"Stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "Stalemate: the game is drawn."},
        EndingCase{"KingsAlone", "8/8/4k3/8/8/3K4/8/8 w - - 0 1",
                   "Neither side can mate: the game is drawn."},
        EndingCase{"KingAndBishopAgainstKing", "8/8/4k3/8/8/3KB3/8/8 b - - 0 1",
                   "Neither side can mate: the game is drawn."}),
    [](const auto& info) { return std::string(info.param.name); });

// A position three times, or fifty moves without a capture or a pawn move,
// is a draw a player may claim: the referee says so and the game goes on,
// and the robot plays on as well.
TEST(RobotGame, PlaysOnAfterTheThirdRepetitionAsTheRefereeDoes) {
  RobotGame robot(false);
  Game game(robot);
  game.show();
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(game.play("g1f3").standing, Standing::OurTurn);
    game.play("g8f6");
    game.play("f3g1");
    const auto reading = game.play("f6g8");
    EXPECT_EQ(reading.standing, Standing::TheirTurn) << "round " << round;
    EXPECT_EQ(reading.ending, "");
  }
  EXPECT_EQ(game.play("e2e4").standing, Standing::OurTurn);
  EXPECT_FALSE(robot.playableMoves().empty());
}

TEST(RobotGame, PlaysOnAfterFiftyQuietMoves) {
  RobotGame robot(true);
  Game game(robot, Position("4k3/8/8/8/8/8/R7/4K3 w - - 0 1"));
  game.show();
  // Rook and kings walk, never taking, never mating: past the fiftieth move
  // without a capture or a pawn move the game is still on.
  for (int ply = 0; ply < 120; ++ply) {
    std::string chosen;
    for (const ChessMove& move : game.position.legalMoves()) {
      ChessPosition next = game.position;
      next.play(move);
      if (!next.legalMoves().empty()) chosen = EngineMoveText(move);
    }
    ASSERT_FALSE(chosen.empty());
    const BoardReading reading = game.play(chosen);
    ASSERT_NE(reading.standing, Standing::Over) << "after " << ply + 1 << " quiet half-moves";
    ASSERT_EQ(reading.standing, ply % 2 == 0 ? Standing::TheirTurn : Standing::OurTurn);
  }
}

// Knights out and back without end (a game long over by repetition):
// what the robot keeps stays within what the Local's record can hold, and
// it still follows the boards.
TEST(RobotGame, KeepsNoMoreMovesThanARecordHolds) {
  RobotGame robot(false);
  Game game(robot);
  game.show();
  std::size_t most = 0;
  for (int round = 0; round < 200; ++round) {
    for (const char* move : {"g1f3", "g8f6", "f3g1", "f6g8"}) {
      game.play(move);
      most = std::max(most, robot.pliesFollowed());
    }
  }
  EXPECT_EQ(most, RobotGame::kMostPlies);
  EXPECT_EQ(game.play("e2e4").standing, Standing::OurTurn);
  EXPECT_LE(robot.pliesFollowed(), RobotGame::kMostPlies);
  robot.reset();
  EXPECT_EQ(robot.pliesFollowed(), 0u);
}

}  // namespace
}  // namespace rookline::robot
