/*
 * Checks the chess rules of ChessPosition through its public calls: positions come in as FEN text,
 * moves as pairs of squares, and results are compared as counts, FEN, refusal values and
 * sentences. Perft and the random games exercise legalMoves and play together, since each position
 * reached depends on every move played before it. The two refusal tables pin down single cases,
 * and the random games then require whyNotLegal and legalMoves to agree on every pair of squares.
 * Positions are built afresh in each test, so no state passes between tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "game/ChessPosition.h"
#include "game/ChessTestSupport.h"

namespace rookline::game {
namespace {

// Leaf positions at a depth: the standard count for checking a move
// generator, compared with published figures.
std::uint64_t Perft(const ChessPosition& position, int depth) {
  // Depth must be at least 1. The recursion ends only at depth 1 or where no legal move is left,
  // so a call with 0 would step past its end condition.
  const std::vector<ChessMove> moves = position.legalMoves();
  // The last level is counted from the list's size without playing its moves, which saves one copy
  // and one move generation per leaf.
  if (depth == 1) return moves.size();
  std::uint64_t leaves = 0;
  for (const ChessMove& move : moves) {
    // play changes the position in place, so each move gets its own copy; otherwise the second
    // move would be played on top of the first.
    ChessPosition next = position;
    next.play(move);
    // A mate or stalemate reached before the last level adds 0, because its move list is empty and
    // the loop does not run.
    leaves += Perft(next, depth - 1);
  }
  return leaves;
}

TEST(ChessRules, MoveCountsMatchThePublishedPerftFigures) {
  // Positions and counts as the chess programming community publishes them
  // for testing move generators: castling in all its forms, en passant
  // (with the pin along the rank), promotions and checks.
  struct Case {
    std::string_view fen;
    // Entry i holds the count for depth i + 1. From the start position, 20 first moves with 20
    // replies each give 400 at depth 2.
    std::vector<std::uint64_t> leaves;  // depth 1, 2, ...
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", {20, 400, 8902}},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", {48, 2039, 97862}},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", {14, 191, 2812, 43238, 674624}},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -", {6, 264, 9467, 422333}},
      {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -", {44, 1486, 62379}},
  };
  for (const Case& c : cases) {
    const ChessPosition position = Fen(c.fen);
    // Running every depth from 1 upwards makes a failure easier to place: the first depth that
    // differs tells how many half-moves are needed to reach the wrong position.
    for (std::size_t depth = 1; depth <= c.leaves.size(); ++depth)
      EXPECT_EQ(Perft(position, int(depth)), c.leaves[depth - 1]) << c.fen << " depth " << depth;
  }
  // The table's texts stop after the en passant field, while this one also carries the two
  // counters; both forms must be readable, and this one must equal the built-in start position.
  EXPECT_EQ(Fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"),
            ChessPosition::start());
}

TEST(ChessRules, AFenThatMakesNoSenseGivesNoPosition) {
  // Each text is the start position's FEN with one thing broken, so a text that is accepted points
  // to one check. Besides the marked rows, these are a side that is neither w nor b, nine pawns on
  // a rank, an unknown castling letter, an en passant square on rank 4, and an unknown piece
  // letter.
  for (const char* fen : {"", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",  // no side
                          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq -",
                          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq -",           // 7 ranks
                          "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",  // 9 files
                          "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
                          "rnbq1bnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",  // no black king
                          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQxq -",
                          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e4",
                          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq -"}) {
    EXPECT_FALSE(ChessPosition::fromFen(fen).has_value()) << fen;
  }
}

TEST(ChessRules, WritesTheFenItReads) {
  // These texts must come back character for character, so they end in "0 1", which is what toFen
  // writes when it is given no counters. The partial rights Kq and Qk show that each castling
  // right is kept on its own.
  for (const std::string_view fen :
       {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPP2PPP/RNBQKBNR b Kq e3 0 1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R b Qk - 0 1"}) {
    const auto position = ChessPosition::fromFen(fen);
    ASSERT_TRUE(position) << fen;
    EXPECT_EQ(position->toFen(), fen);
  }
  // The two counters are arguments of toFen and come out in the order given: 7, then 12.
  EXPECT_EQ(ChessPosition::start().toFen(7, 12),
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 7 12");
}

// A board alone: castling where king and rook stand at home, and the en
// passant square of a last move that was a two-square step.
TEST(ChessRules, ReadsAPositionFromABoardAlone) {
  // The second argument is the side to move, true for White; the third is the last move, here
  // none, so no en passant square results.
  EXPECT_EQ(ChessPosition::fromBoard(ChessPosition::start().placement(), true, std::nullopt),
            ChessPosition::start());
  ChessPosition afterE4 = ChessPosition::start();
  // e2e4 is no promotion, so it stands in the list once and play runs once, though the loop goes
  // on to the end of the list.
  for (const ChessMove& move : afterE4.legalMoves())
    if (move.squares == Squares("e2e4")) afterE4.play(move);
  // The board shows only a pawn on e4. The last move e2e4 is what tells that it came by a
  // two-square step, which gives the e3 expected below.
  const auto read = ChessPosition::fromBoard(afterE4.placement(), false, Squares("e2e4"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->toFen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  // The same board with a one-square last move, e3e4, gives no en passant square. The four flags
  // replace the rights read from the board: with the first and last set, Kq comes out, although
  // all kings and rooks stand at home.
  const auto kept = ChessPosition::fromBoard(afterE4.placement(), false, Squares("e3e4"),
                                             {true, false, false, true});
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->toFen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b Kq - 0 1");
  // The record's board and back.
  EXPECT_EQ(PlacementOfBoard(BoardOfPlacement(afterE4.placement())), afterE4.placement());
}

// The reason is a value with its squares; the clauses above are made from it.
TEST(ChessRules, GivesTheReasonAsAValue) {
  // The pinned bishop, the king's step, the castling onto g1 and the en passant capture have
  // separate reasons here, although whyNotLegal words all four alike. In the en passant row the
  // king on a5 and the rook on h5 share a rank with both pawns; the capture takes both pawns off
  // it and opens the line.
  struct Case {
    std::string_view fen;
    std::string_view move;
    RefusalReason reason;
    bool white;             // whose piece or king
    std::string_view at;    // the square named, if any
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e7e5",
       RefusalReason::OtherSidesPiece, false, ""},
      {"4k3/4r3/8/8/8/8/4B3/4K3 w - -", "e2d3", RefusalReason::LeavesKingInCheck, true, ""},
      {"4k3/8/8/8/8/8/3r4/4K3 w - -", "e1e2", RefusalReason::PutsKingInCheck, true, ""},
      {"r3k2r/8/8/8/8/8/6r1/R3K2R w KQkq -", "e1g1", RefusalReason::PutsKingInCheck, true, ""},
      {"4k3/8/8/K2pP2r/8/8/8/8 w - d6", "e5d6", RefusalReason::EnPassantLeavesKingInCheck, true,
       ""},
      {"rnbqkbnr/pppppppp/8/8/8/4n3/PPPPPPPP/RNBQKBNR w KQkq -", "e2e4", RefusalReason::Blocked,
       true, "e3"},
      {"r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq -", "e1g1", RefusalReason::CastlingThroughAttack, true,
       "f1"},
      {"r3k2r/8/8/8/8/8/8/RN2K1NR w KQkq -", "e1c1", RefusalReason::CastlingSquaresOccupied, true,
       "b1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", RefusalReason::None, true, ""},
  };
  for (const Case& c : cases) {
    const Refusal refusal = Fen(c.fen).refusal(Squares(c.move));
    EXPECT_EQ(refusal.reason, c.reason) << c.fen << " " << c.move;
    // A refusal that tests false ends the row here, so its side and square are not compared.
    if (!refusal) continue;
    EXPECT_EQ(refusal.white, c.white) << c.fen << " " << c.move;
    // Files run from 1 to 8, so atFile 0 stands for no square and must not reach SquareName.
    EXPECT_EQ(refusal.atFile == 0 ? "" : SquareName(refusal.atFile, refusal.atRank), c.at)
        << c.fen << " " << c.move;
  }
}

TEST(ChessRules, SaysWhyAMoveIsNotLegal) {
  // An empty why means that the move is legal. Many rows differ from a neighbour in one detail, to
  // show which rule answers: a rook on f2 attacks the square the king crosses, one on g2 the
  // square where it lands, and one on e3 the king itself, and each gets its own answer for e1g1.
  struct Case {
    std::string_view fen;
    std::string_view move;
    std::string_view why;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e3e4", "there is no piece on e3"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e7e5", "the pawn on e7 is Black's"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "d1d2",
       "White's own pawn stands on d2"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "g1g3",
       "a knight does not move from g1 to g3"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "d1d8",
       "the queen's way from d1 to d8 is blocked on d2"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e2e5",
       "a pawn does not move from e2 to e5"},
      {"rnbqkbnr/pppppppp/8/8/4p3/8/PPPPPPPP/RNBQKBNR w KQkq -", "e2e4",
       "a pawn takes only diagonally, and e4 is not empty"},
      {"rnbqkbnr/pppppppp/8/8/8/4n3/PPPPPPPP/RNBQKBNR w KQkq -", "e2e3",
       "a pawn takes only diagonally, and e3 is not empty"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -", "e7e4",
       "a pawn does not move from e7 to e4"},
      {"rnbqkbnr/pppppppp/8/8/8/4n3/PPPPPPPP/RNBQKBNR w KQkq -", "e2e4",
       "the pawn's way from e2 to e4 is blocked on e3"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e2d3",
       "a pawn moves diagonally only to take, and d3 is empty"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e1e3",
       "a king does not move from e1 to e3"},
      // Pinned pieces and kings walking into check.
      {"4k3/4r3/8/8/8/8/4B3/4K3 w - -", "e2d3", "it leaves White's king in check"},
      {"4k3/8/8/8/8/8/3r4/4K3 w - -", "e1e2", "it leaves White's king in check"},
      {"4k3/8/8/8/8/8/8/r3K3 w - -", "e1e2", ""},
      // Castling.
      {"r3k2r/8/8/8/8/8/8/RN2KB1R w KQkq -", "e1g1",
       "castling needs f1 and g1 empty, and f1 is not"},
      {"r3k2r/8/8/8/8/8/8/RN2K1NR w KQkq -", "e1c1",
       "castling needs b1, c1 and d1 empty, and b1 is not"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq -", "e1g1",
       "White may no longer castle on the king's side: its king or that rook has moved"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQq -", "e8c8", ""},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQq -", "e8g8",
       "Black may no longer castle on the king's side: its king or that rook has moved"},
      {"r3k2r/8/8/8/8/8/4r3/R3K2R w KQkq -", "e1g1", "a king in check cannot castle"},
      {"r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq -", "e1g1",
       "the king would pass through f1, which Black attacks"},
      {"r3k2r/8/8/8/8/8/6r1/R3K2R w KQkq -", "e1g1", "it leaves White's king in check"},
      {"r3k2r/8/8/8/8/8/1r6/R3K2R w KQkq -", "e1c1", ""},  // b1 may be attacked
      {"r3k2r/8/8/8/8/8/3r4/R3K2R w KQkq -", "e1c1",
       "the king would pass through d1, which Black attacks"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", ""},
      // En passant: only straight after the two-square step, and not when
      // taking would open the rank to the king.
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", ""},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - -", "e5d6",
       "a pawn moves diagonally only to take, and d6 is empty"},
      {"4k3/8/8/K2pP2r/8/8/8/8 w - d6", "e5d6", "it leaves White's king in check"},
  };
  for (const Case& c : cases) {
    const ChessPosition position = Fen(c.fen);
    EXPECT_EQ(position.whyNotLegal(Squares(c.move)), c.why) << c.fen << " " << c.move;
  }
}

// Positions along random games: every pair of squares is either a legal
// move or has a reason, never both and never neither.
TEST(ChessRules, AReasonIsGivenExactlyForTheMovesThatAreNotLegal) {
  // Seed 17 repeats the same games on each run, so a failure can be reproduced. Twelve games of at
  // most 100 half-moves give no more than 1200 positions.
  const int positions = ForEachRandomPosition(
      17, 12, 100, [](const ChessPosition& position, const std::vector<ChessMove>& legal) {
        for (int from = 0; from < 64; ++from) {
          for (int to = 0; to < 64; ++to) {
            // Index 0 is a1, and the file counts fastest: 12 gives file 12 % 8 + 1 = 5 and rank 12
            // / 8 + 1 = 2, which is e2. Pairs with the same square twice are included and need a
            // reason too.
            const Move move{std::int16_t(from % 8 + 1), std::int16_t(from / 8 + 1),
                            std::int16_t(to % 8 + 1), std::int16_t(to / 8 + 1)};
            // Only the squares are compared, because promotions to different pieces share them and
            // whyNotLegal is not told the piece.
            const bool listed = std::any_of(legal.begin(), legal.end(),
                                            [&](const ChessMove& m) { return m.squares == move; });
            const std::string why = position.whyNotLegal(move);
            // A failed ASSERT leaves only this lambda: the position's other pairs are skipped, but
            // the random games go on.
            ASSERT_EQ(listed, why.empty()) << SquareName(move.fromFile, move.fromRank)
                                           << SquareName(move.toFile, move.toRank) << ": " << why;
          }
        }
      });
  // Guards against the check passing on too few positions, should the games end early.
  EXPECT_GT(positions, 600);
}

// One position is carried through six half-moves, so each step relies on the ones before it and
// their order matters. The en passant capture has to come first, as that right lasts for one move
// only.
TEST(ChessRules, PlayingMovesTheBoardAsTheGameKeepsIt) {
  ChessPosition position = Fen("r3k2r/1P6/8/3pP3/8/8/8/R3K2R w KQkq d6");
  // Looks the move up in the current legal list, so the side to move must be right at each step. A
  // promotion must name its piece, since the default None does not match it.
  const auto play = [&](std::string_view squares, Piece promotion = Piece::None) {
    for (const ChessMove& move : position.legalMoves()) {
      if (move.squares == Squares(squares) && move.promotion == promotion) {
        position.play(move);
        return;
      }
    }
    // Records the failure without stopping, so the later steps still run, on a position that lacks
    // this move.
    ADD_FAILURE() << squares << " is not legal";
  };
  play("e5d6");  // en passant takes the pawn beside
  // squareAt takes file, then rank: (4, 5) is d5, where the captured pawn stood, beside the
  // capturing pawn's path and not on its target d6.
  EXPECT_EQ(position.squareAt(4, 5), (Square{EmptyGlyph, 0}));
  EXPECT_EQ(position.squareAt(4, 6), (Square{PawnGlyph, WhiteSide}));
  play("e8g8");  // castling moves the rook too
  EXPECT_EQ(position.squareAt(6, 8), (Square{RookGlyph, BlackSide}));
  EXPECT_EQ(position.squareAt(8, 8), (Square{EmptyGlyph, 0}));
  play("b7b8", Piece::Queen);
  EXPECT_EQ(position.squareAt(2, 8), (Square{QueenGlyph, WhiteSide}));
  // This king step and the one back to g8 only pass the turn, so that White can take on a8 and is
  // then to move when the castling questions are asked.
  play("g8g7");
  play("a1a8");  // the rook leaves its corner, taking the other
  play("g7g8");
  // b1, c1 and d1 are empty, so the refusal comes from the lost right and not from a piece in the
  // way.
  EXPECT_EQ(position.whyNotLegal(Squares("e1c1")),
            "White may no longer castle on the queen's side: its king or that rook has moved");
  // The other right stays, though the castled rook on f8 now bars it.
  EXPECT_EQ(position.whyNotLegal(Squares("e1g1")),
            "the king would pass through f1, which Black attacks");
}

}  // namespace
}  // namespace rookline::game
