/*
 * Checks the writing and reading of chess moves as algebraic text, each direction against fixed
 * tables first and then one against the other. For the writer, a row's move is looked up among the
 * legal moves of its position, so a move the generator does not offer fails the test. The reader
 * gives either a move or a sentence saying why there is none, and there is a table for each
 * outcome. The last test needs no expected texts: it writes the legal moves met along random games
 * and expects the reader to give the same moves back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ChessTestSupport.h"
#include "game/San.h"

namespace rookline::game {
namespace {

// The legal move between two squares, a promotion to the given piece.
ChessMove Legal(const ChessPosition& position, std::string_view squares,
                Piece promotion = Piece::None) {
  // Both fields must match, because the promotions of one pawn share their squares: a7a8 alone
  // would not tell the queen from the knight.
  for (const ChessMove& move : position.legalMoves())
    if (move.squares == Squares(squares) && move.promotion == promotion) return move;
  // Recorded as a non-fatal failure, because gtest's fatal macros cannot be used in a function
  // that returns a value. The caller carries on with a default move.
  ADD_FAILURE() << squares << " is not legal here";
  return {};
}

// The origin is named by file if that settles it, else by rank, else by both. With queens on a4,
// a1 and d1 all reaching d4, the one on d1 is alone on its file (Qdd4), the one on a4 shares its
// file but not its rank (Q4d4), and the one on a1 shares its file with a4 and its rank with d1, so
// it needs both (Qa1d4).
TEST(San, WritesTheCanonicalForm) {
  struct Case {
    std::string_view fen;
    std::string_view move;
    Piece promotion;
    std::string_view san;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e2e4", Piece::None, "e4"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "g1f3", Piece::None, "Nf3"},
      {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -", "e4d5", Piece::None, "exd5"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", Piece::None, "exd6"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", Piece::None, "O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8c8", Piece::None, "O-O-O"},
      // The origin only as far as another piece could make the same move.
      {"4k3/8/8/8/8/8/8/R4RK1 w - -", "a1d1", Piece::None, "Rad1"},
      {"4k3/8/8/8/8/8/8/R3K2R w - -", "a1d1", Piece::None, "Rd1"},  // the king bars the other
      {"4k3/8/8/R7/8/8/8/R3K3 w - -", "a1a3", Piece::None, "R1a3"},
      {"4k3/8/8/8/8/2N3N1/8/4K3 w - -", "c3e4", Piece::None, "Nce4"},
      {"6k1/8/8/8/Q7/8/8/Q2Q3K w - -", "a1d4", Piece::None, "Qa1d4"},
      {"6k1/8/8/8/Q7/8/8/Q2Q3K w - -", "a4d4", Piece::None, "Q4d4"},
      {"6k1/8/8/8/Q7/8/8/Q2Q3K w - -", "d1d4", Piece::None, "Qdd4"},
      {"6k1/8/8/8/Q7/8/8/Q2Q3K w - -", "a1b2", Piece::None, "Qb2"},
      // A pinned knight does not count as a rival.
      {"4k3/8/8/8/8/2N3N1/5K2/8 w - -", "c3e4", Piece::None, "Nce4"},
      {"4k3/4r3/8/8/8/2N1N3/8/4K3 w - -", "c3d5", Piece::None, "Nd5"},
      // Promotions, checks and mate.
      {"8/P3k3/8/8/8/8/8/4K3 w - -", "a7a8", Piece::Queen, "a8=Q"},
      {"8/P7/8/8/8/8/6k1/4K3 w - -", "a7a8", Piece::Knight, "a8=N"},
      {"1n6/P3k3/8/8/8/8/8/4K3 w - -", "a7b8", Piece::Knight, "axb8=N"},
      {"4k3/8/8/8/8/8/8/R3K3 w Q -", "a1a8", Piece::None, "Ra8+"},
      {"r1bqkbnr/pppp1ppp/2n5/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq -", "h5f7", Piece::None,
       "Qxf7#"},
      {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq -", "d8h4", Piece::None, "Qh4#"},
  };
  for (const Case& c : cases) {
    const ChessPosition position = Fen(c.fen);
    EXPECT_EQ(WriteSan(position, Legal(position, c.move, c.promotion)), c.san) << c.fen;
  }
}

TEST(San, ReadsTheVariantsThatReadersAccept) {
  const ChessPosition start = ChessPosition::start();
  const ChessPosition castling = Fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  // The pawn on a7 can promote straight ahead on the empty a8 or by taking the knight on b8, so
  // one position serves both ways of writing it.
  const ChessPosition promotion = Fen("1n6/P3k3/8/8/8/8/8/4K3 w - -");
  const ChessPosition enPassant = Fen("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  struct Case {
    // Refers to one of the positions above, which outlive the table, so no row sets up a board of
    // its own.
    const ChessPosition& position;
    std::string_view text;
    std::string_view squares;
    Piece promotion;
  } cases[] = {
      {start, "e4", "e2e4", Piece::None},
      {start, "Pe4", "e2e4", Piece::None},
      {start, "e2e4", "e2e4", Piece::None},
      {start, "e2-e4", "e2e4", Piece::None},
      {start, "Nf3", "g1f3", Piece::None},
      {start, "Ngf3", "g1f3", Piece::None},  // a redundant origin
      {start, "Ng1f3", "g1f3", Piece::None},
      {start, "Ng1-f3", "g1f3", Piece::None},
      {start, "Nf3+", "g1f3", Piece::None},  // a wrong check mark
      {start, "Nf3!?", "g1f3", Piece::None},
      {start, "Nf3??", "g1f3", Piece::None},
      {castling, "O-O", "e1g1", Piece::None},
      {castling, "0-0", "e1g1", Piece::None},
      {castling, "O-O-O", "e1c1", Piece::None},
      {castling, "0-0-0+", "e1c1", Piece::None},
      {promotion, "a8=Q", "a7a8", Piece::Queen},
      {promotion, "a8Q", "a7a8", Piece::Queen},
      {promotion, "a8(Q)", "a7a8", Piece::Queen},
      {promotion, "a8", "a7a8", Piece::Queen},  // no piece named: a queen
      {promotion, "axb8=N+", "a7b8", Piece::Knight},
      {promotion, "ab8R", "a7b8", Piece::Rook},
      {enPassant, "exd6", "e5d6", Piece::None},
      {enPassant, "exd6 e.p.", "e5d6", Piece::None},
      {enPassant, "ed6", "e5d6", Piece::None},
      {enPassant, "e5:d6", "e5d6", Piece::None},
  };
  for (const Case& c : cases) {
    const SanReading reading = ReadSan(c.position, c.text);
    // Fatal, since the lines below dereference the move.
    ASSERT_TRUE(reading.move) << c.text << ": " << reading.problem;
    EXPECT_EQ(reading.move->squares, Squares(c.squares)) << c.text;
    EXPECT_EQ(reading.move->promotion, c.promotion) << c.text;
  }
}

TEST(San, SaysWhyATextNamesNoMove) {
  struct Case {
    std::string_view fen;
    std::string_view text;
    // Compared as a whole sentence, so a change of wording in the reader has to be made here too.
    // The squares in it come from the position: for Bc4, the diagonal from f1 meets the pawn on e2
    // first.
    std::string_view problem;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "Xe4",
       "that is no move in standard algebraic notation"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e9",
       "that is no move in standard algebraic notation"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "",
       "that is no move in standard algebraic notation"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "Nf3=Q",
       "that is no move in standard algebraic notation"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e8=K",
       "that is no move in standard algebraic notation"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "sf3",
       "that is no move in standard algebraic notation"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "Nf4",
       "no White knight can move to f4"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "Bc4",
       "the bishop's way from f1 to c4 is blocked on e2"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "O-O",
       "castling needs f1 and g1 empty, and f1 is not"},
      {"4k3/8/8/8/8/2N3N1/8/4K3 w - -", "Ne4",
       "that could be more than one move: name the piece's file or rank"},
      {"4k3/4r3/8/8/8/8/4N3/4K3 w - -", "Nf4", "it leaves White's king in check"},
      // Castling is written as castling, not as the king's move.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "Kg1", "no White king can move to g1"},
  };
  for (const Case& c : cases) {
    const SanReading reading = ReadSan(Fen(c.fen), c.text);
    EXPECT_FALSE(reading.move) << c.text;
    EXPECT_EQ(reading.problem, c.problem) << c.fen;
  }
}

// Along random games, every legal move reads back from what is written.
TEST(San, EveryLegalMoveReadsBackFromItsSan) {
  int moves = 0;
  ForEachRandomPosition(1858, 20, 120,
                        [&](const ChessPosition& position, const std::vector<ChessMove>& legal) {
                          for (const ChessMove& move : legal) {
                            const std::string san = WriteSan(position, move);
                            const SanReading reading = ReadSan(position, san);
                            // A fatal failure inside the lambda returns from the lambda alone: the
                            // rest of this position's moves are skipped, but the failure does not
                            // by itself end the walk.
                            ASSERT_TRUE(reading.move) << san << ": " << reading.problem;
                            ASSERT_EQ(*reading.move, move) << san;
                            ++moves;
                          }
                        });
  // Without a lower bound the test would also pass if the walk visited no positions or the move
  // lists were empty.
  EXPECT_GT(moves, 20000);
}

}  // namespace
}  // namespace rookline::game
