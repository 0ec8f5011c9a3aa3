/*
 * Plays coordinate moves such as e2e4 against a Referee and compares the exact words it answers
 * with: a refusal and its reason, an announcement such as check or mate, or nothing. RefereedGame
 * keeps the game record and the referee side by side and takes a move through a fixed sequence:
 * the referee follows the record, may refuse, turns the squares into a ruled move, and is told
 * once the record has played it. Some tests edit the board or the record directly instead, to see
 * what the referee makes of a game it did not watch.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "game/ChessTestSupport.h"
#include "game/GameTestSupport.h"
#include "game/History.h"
#include "game/MoveExecution.h"
#include "game/NewGame.h"
#include "game/Referee.h"

namespace rookline::game {
namespace {

constexpr std::string_view kOpening = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// A game record with the referee beside it, played as the Local Node plays
// a move: the referee's refusal first, then the record, then what the
// referee makes of it.
struct RefereedGame {
  GameState game;
  Referee referee;
  std::string notice;  // what Follow said last

  explicit RefereedGame(std::string_view fen = kOpening) {
    StartGame(game, "01/02/26");
    // Only the squares and the side to move are taken from the position. Its castling rights and
    // en passant square are not carried over, so the referee has to judge these from the board and
    // the moves played since.
    if (fen != kOpening) {
      const ChessPosition position = Fen(fen);
      for (int file = 1; file <= 8; ++file)
        for (int rank = 1; rank <= 8; ++rank) game.at(file, rank) = position.squareAt(file, rank);
      game.whiteToMove = position.whiteToMove() ? 1 : 0;
    }
  }

  // The refusal, or what was announced after the move, lines joined by '|'.
  std::string move(std::string_view text) {
    notice = referee.follow(game);
    const game::Move move = Squares(text);
    const std::string refusal = referee.refusal(move);
    // A refused move returns before PlayMove, so the record stays as it was and the same game can
    // be asked another move.
    if (!refusal.empty()) return refusal;
    const std::optional<ChessMove> ruled = referee.legalMove(move);
    // Neither this text nor "record refused" is among the expected answers, so a disagreement
    // between the referee's calls and the record shows up as a failed comparison.
    if (!ruled) return "no legal move";
    if (!PlayMove(game, *ruled, "01/02/26")) return "record refused";
    std::string said;
    // The record already holds the move when played is called, so what it announces, such as a
    // check, concerns the new position.
    for (const std::string& line : referee.played(game, move)) said += (said.empty() ? "" : "|") + line;
    return said;
  }

  // Plays moves that must all be allowed.
  void moves(std::string_view list) {
    std::istringstream words{std::string(list)};
    for (std::string word; words >> word;) {
      const std::string said = move(word);
      // A bare check is let through because play goes on after it; a refusal, a mate or a draw
      // claim in the lead-in is a failure. The ASSERT only leaves moves, so the calling test still
      // goes on.
      ASSERT_TRUE(said.empty() || said == "Check.") << word << ": " << said;
    }
  }
};

// A castling right once lost stays lost: after h1h2 and h2h1 the rook stands on h1 again, yet e1g1
// is refused while e1c1 is still allowed. A rook taken on its own square costs the right as well,
// so g2a8 ends Black's castling on the queen's side and leaves the king's side open.
TEST(Referee, AllowsAndRefusesMovesWithTheirReasons) {
  struct Case {
    std::string_view fen;
    // Where taking en passant opens the rank, d7d5 is followed by e5d6, which would clear e5 and
    // d5 at once; the rook on h5 would then look straight along the fifth rank at the king on a5.
    std::string_view before;  // moves played first
    std::string_view move;
    std::string_view said;  // the refusal, or what follows the move ("" for nothing)
  } cases[] = {
      // Each piece's way.
      {kOpening, "", "g1g4", "A knight does not move from g1 to g4."},
      {kOpening, "", "g1f3", ""},
      {kOpening, "", "c1g5", "The bishop's way from c1 to g5 is blocked on d2."},
      {kOpening, "d2d4 e7e5", "c1g5", ""},
      {kOpening, "", "a1a3", "The rook's way from a1 to a3 is blocked on a2."},
      {kOpening, "h2h4 a7a6", "h1h3", ""},
      {kOpening, "e2e4 e7e5", "d1h5", ""},
      {kOpening, "e2e4 e7e5", "d1f4", "A queen does not move from d1 to f4."},
      {kOpening, "e2e4 e7e5", "e1e3", "A king does not move from e1 to e3."},
      {kOpening, "e2e4 e7e5", "e1e2", ""},
      {kOpening, "", "e2e5", "A pawn does not move from e2 to e5."},
      {kOpening, "", "e2d3", "A pawn moves diagonally only to take, and d3 is empty."},
      {kOpening, "e2e4 e7e5", "e4e5", "A pawn takes only diagonally, and e5 is not empty."},
      {kOpening, "e2e4 d7d5", "e4d5", ""},
      {kOpening, "e2e4 e7e5", "e4e3", "A pawn does not move from e4 to e3."},
      // Pins and check evasion.
      {"4k3/4r3/8/8/8/8/4N3/4K3 w - -", "", "e2c3", "That leaves White's king in check."},
      {"4k3/4r3/8/8/8/8/4N3/4K3 w - -", "", "e1d1", ""},
      {"4k3/4r3/8/8/8/8/8/R3K3 w - -", "", "a1a2", "That leaves White's king in check."},
      {"4k3/4r3/8/8/8/8/8/R3K3 w - -", "", "e1d2", ""},
      // A king that steps into check puts itself there.
      {"4k3/4r3/8/8/8/8/8/R3K3 w - -", "", "e1e2", "That puts White's king in check."},
      // Castling: the way clear, the right kept, never out of, through or into check.
      {kOpening, "", "e1g1", "Castling needs f1 and g1 empty, and f1 is not."},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "", "e1g1", ""},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "", "e1c1", ""},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1f1 a8b8 f1e1 b8a8", "e1g1",
       "White may no longer castle on the king's side."},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "h1h2 a8a7 h2h1 a7a8", "e1g1",
       "White may no longer castle on the king's side."},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "h1h2 a8a7 h2h1 a7a8", "e1c1", ""},
      {"r3k2r/8/8/8/8/8/6B1/R3K2R w KQkq -", "g2a8", "e8c8",
       "Black may no longer castle on the queen's side."},
      {"r3k2r/8/8/8/8/8/6B1/R3K2R w KQkq -", "g2a8", "e8g8", ""},
      {"4k3/8/8/8/2b5/8/8/4K2R w K -", "", "e1g1",
       "The king may not castle through f1, which Black attacks."},
      {"4k3/8/8/2b5/8/8/8/4K2R w K -", "", "e1g1", "That puts White's king in check."},
      {"4k3/4r3/8/8/8/8/8/4K2R w K -", "", "e1g1", "A king in check cannot castle."},
      {"r3k3/8/8/8/8/8/8/4K3 b q -", "", "e8c8", ""},
      // En passant only right after the double step.
      {kOpening, "e2e4 a7a6 e4e5 d7d5", "e5d6", ""},
      {kOpening, "e2e4 a7a6 e4e5 d7d5 h2h3 h7h6", "e5d6",
       "It is too late to take the pawn on d5 en passant: that may be done only on the move "
       "right after it passed."},
      {kOpening, "e2e4 d7d5 e4e5 h7h6 h2h3 a7a6", "e5d6",
       "A pawn moves diagonally only to take, and d6 is empty."},  // never open: e5 came later
      // Taking en passant that opens the rank to the king is refused for that.
      {"4k3/3p4/8/K3P2r/8/8/8/8 b - -", "d7d5", "e5d6",
       "Taking en passant on d6 leaves White's king in check."},
      {kOpening, "e2e4 a7a6 e4e5 d7d6 h2h3 d6d5", "e5d6",
       "A pawn moves diagonally only to take, and d6 is empty."},
      // Promotion, to a queen: the check it gives is announced.
      {"8/P3k3/8/8/8/8/8/4K3 w - -", "", "a7a8", ""},
      {"8/P7/8/8/8/8/8/k3K3 w - -", "", "a7a8", "Check."},
      {"n7/P3k3/8/8/8/8/8/4K3 w - -", "", "a7a8",
       "A pawn takes only diagonally, and a8 is not empty."},
      {"1n6/P3k3/8/8/8/8/8/4K3 w - -", "", "a7b8", ""},
  };
  for (const Case& c : cases) {
    RefereedGame game(c.fen);
    game.moves(c.before);
    EXPECT_EQ(game.move(c.move), c.said) << c.fen << " after " << c.before << ": " << c.move;
    // No notice means the referee could judge the position. Without this check an empty refusal
    // would prove little, since a referee that is not judging gives one too.
    EXPECT_EQ(game.notice, "") << c.fen;
  }
}

// Taking e5d6 en passant empties d5, a square the move does not name; e1c1 also brings the rook
// from a1 to d1; a7b8 leaves a queen on b8 and records the knight as taken.
TEST(Referee, CarriesOutCastlingEnPassantAndPromotionOnTheRecord) {
  struct SquareIs {
    std::string_view name;
    Square square;
  };
  const Square kEmpty{EmptyGlyph, 0};
  struct Case {
    std::string_view fen;
    std::string_view moves;
    std::vector<SquareIs> after;
    Square captured;  // recorded for the last half-move
  } cases[] = {
      {kOpening, "e2e4 a7a6 e4e5 d7d5 e5d6",
       {{"d6", {PawnGlyph, WhiteSide}}, {"d5", kEmpty}, {"e5", kEmpty}},
       {PawnGlyph, BlackSide}},
      {kOpening, "a2a3 d7d5 a3a4 d5d4 e2e4 d4e3",
       {{"e3", {PawnGlyph, BlackSide}}, {"e4", kEmpty}, {"d4", kEmpty}},
       {PawnGlyph, WhiteSide}},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1c1",
       {{"c1", {KingGlyph, WhiteSide}}, {"d1", {RookGlyph, WhiteSide}}, {"a1", kEmpty}},
       kEmpty},
      {"1n6/P3k3/8/8/8/8/8/4K3 w - -", "a7b8", {{"b8", {QueenGlyph, WhiteSide}}},
       {KnightGlyph, BlackSide}},
  };
  for (const Case& c : cases) {
    RefereedGame game(c.fen);
    game.moves(c.moves);
    for (const SquareIs& square : c.after)
      EXPECT_EQ(At(game.game, square.name), square.square) << c.moves << ": " << square.name;
    ASSERT_NE(LastHalfMove(game.game), nullptr);
    EXPECT_EQ(LastHalfMove(game.game)->captured, c.captured) << c.moves;
  }
}

// The opening position counts as its own first appearance: g1f3 g8f6 f3g1 f6g8 brings the second,
// and the same four half-moves again the third. That only allows a claim, so e2e4 is still
// accepted, while mate, stalemate and too little material close the game to further moves.
TEST(Referee, AnnouncesCheckMateStalemateAndDraws) {
  struct Case {
    std::string_view fen;
    std::string_view before;
    std::string_view move;
    std::string_view said;
    std::string_view next;       // a move tried afterwards
    std::string_view nextSaid;   // its refusal
  } cases[] = {
      {kOpening, "e2e4 e7e5 f1c4 b8c6 d1h5 g8f6", "h5f7", "Checkmate. White wins.", "e8f7",
       "The game is over: White won by checkmate. [over] starts a new game and [back] takes "
       "the last move back."},
      {kOpening, "f2f3 e7e5 g2g4", "d8h4", "Checkmate. Black wins.", "a2a3",
       "The game is over: Black won by checkmate. [over] starts a new game and [back] takes "
       "the last move back."},
      {"7k/8/8/6Q1/8/8/8/K7 w - -", "", "g5g6", "Stalemate. The game is drawn.", "h8h7",
       "The game is over: it was drawn by stalemate. [over] starts a new game and [back] takes "
       "the last move back."},
      {"7k/8/8/8/8/8/6r1/K6B w - -", "", "h1g2",
       "Neither side has the pieces left to mate. The game is drawn.", "h8h7",
       "The game is over: it was drawn, as neither side can mate. [over] starts a new game and "
       "[back] takes the last move back."},
      {kOpening, "e2e4 f7f6", "d1h5", "Check.", "a7a6", "That leaves Black's king in check."},
      // The opening position a third time, with the same side to move.
      {kOpening, "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1", "f6g8",
       "A draw may be claimed: this position has now stood three times.", "e2e4", ""},
      // Bishops on squares of both colours can still mate.
      {"7k/8/8/8/8/8/6r1/K1B4B w - -", "", "h1g2", "", "h8h7", ""},
  };
  for (const Case& c : cases) {
    RefereedGame game(c.fen);
    game.moves(c.before);
    EXPECT_EQ(game.move(c.move), c.said) << c.before << " " << c.move;
    EXPECT_EQ(game.move(c.next), c.nextSaid) << c.before << " " << c.move << " " << c.next;
  }
}

TEST(Referee, FiftyQuietMovesMayBeClaimedAsADraw) {
  // Kings and rooks move without taking, each move to a position not seen
  // three times, until the hundredth quiet half-move and one more.
  RefereedGame game("k7/7R/8/8/8/8/r7/7K w - -");
  std::vector<std::string> said;
  for (int ply = 0; ply < 101; ++ply) {
    // The first quiet move that leads to a position not seen before.
    game.referee.follow(game.game);
    std::string chosen;
    for (const ChessMove& move : game.referee.position().legalMoves()) {
      // A capture or a pawn move would start the count of quiet moves again.
      if (move.captured != Piece::None || move.piece == Piece::Pawn) continue;
      // The move is tried on a copy, referee included, so a rejected candidate leaves no trace in
      // the real game's counts.
      RefereedGame trial = game;
      const std::string text = SquareName(move.squares.fromFile, move.squares.fromRank) +
                               SquareName(move.squares.toFile, move.squares.toRank);
      const std::string result = trial.move(text);
      // The word "mate" covers both checkmate and stalemate. The fifty-move text holds none of
      // these four phrases, so the hundredth half-move is not thrown out by its own announcement.
      if (result.find("three times") != std::string::npos || result.find("over") != std::string::npos ||
          result.find("mate") != std::string::npos || result.find("drawn") != std::string::npos)
        continue;
      chosen = text;
      break;
    }
    ASSERT_FALSE(chosen.empty()) << "ply " << ply;
    said.push_back(game.move(chosen));
  }
  // Index 99 is the hundredth half-move, fifty by each side. Indexes 0 to 98 must not mention the
  // claim, and index 100 shows that it is not repeated.
  for (int ply = 0; ply < 99; ++ply) EXPECT_EQ(said[std::size_t(ply)].find("fifty"), std::string::npos);
  EXPECT_NE(said[99].find("A draw may be claimed: fifty moves without a capture or a pawn move."),
            std::string::npos);
  EXPECT_EQ(said[100].find("fifty"), std::string::npos) << "said once";
}

// Some boards break more than one rule, which fixes the order of the reasons. A second king on e4
// also makes 17 white pieces, but the kings are named; an extra queen on e4 is also a promoted
// piece with no pawn gone, but the count of 16 is named.
TEST(Referee, SaysOnceThatItCannotJudgeABoardNoGameReaches) {
  struct Case {
    std::string_view why;
    void (*spoil)(GameState&);
  } cases[] = {
      {"Black has no king", [](GameState& g) { At(g, "e8") = {EmptyGlyph, 0}; }},
      {"White has more than one king", [](GameState& g) { At(g, "e4") = {KingGlyph, WhiteSide}; }},
      {"a pawn stands on h1", [](GameState& g) { At(g, "h1") = {PawnGlyph, BlackSide}; }},
      {"Black, who has just moved, is in check",
       [](GameState& g) {
         // The queen is moved, not added, so White keeps 16 pieces and the piece counts give no
         // other reason to report.
         At(g, "f7") = {QueenGlyph, WhiteSide};
         At(g, "d1") = {EmptyGlyph, 0};
       }},
      // What no game reaches by its count of pieces.
      {"White has more than 16 pieces", [](GameState& g) { At(g, "e4") = {QueenGlyph, WhiteSide}; }},
      {"Black has more than 8 pawns",
       [](GameState& g) {
         // Exchanging the queen for a pawn keeps Black at 16 pieces, so the nine pawns are what is
         // wrong.
         At(g, "d8") = {EmptyGlyph, 0};
         At(g, "d5") = {PawnGlyph, BlackSide};
       }},
      {"White has more promoted pieces than pawns gone from the board",
       [](GameState& g) {
         // The knight makes room for the second queen: White still has 16 pieces, but one of them
         // must be promoted while all eight pawns are on the board.
         At(g, "b1") = {EmptyGlyph, 0};
         At(g, "e4") = {QueenGlyph, WhiteSide};
       }},
      {"the square d4 holds something that is no piece", [](GameState& g) { At(g, "d4") = {'x', 1}; }},
  };
  for (const Case& c : cases) {
    RefereedGame fresh;
    c.spoil(fresh.game);
    EXPECT_EQ(fresh.referee.follow(fresh.game),
              "The referee cannot judge this game: " + std::string(c.why) +
                  ". Moves are not checked until a new game or a load.");
    EXPECT_FALSE(fresh.referee.judging());
    EXPECT_EQ(fresh.referee.follow(fresh.game), "") << "said only once";
    // A knight does not move from g1 to g4, and a judging referee says so; one that is not judging
    // has no objection.
    EXPECT_EQ(fresh.referee.refusal(Squares("g1g4")), "");
    // restart makes the referee forget that it gave the notice. The board is still spoiled, so the
    // next follow gives it again.
    fresh.referee.restart();
    EXPECT_NE(fresh.referee.follow(fresh.game), "") << "said again for a new game";
  }
}

TEST(Referee, ReadsAGameFromItsRecord) {
  // Played without a referee and followed afterwards, as after a load: the
  // moves replay from the opening, so the king's walk took its castling
  // rights and the en passant capture is known.
  GameState game;
  StartGame(game, "01/02/26");
  // d7d5 was played while White's pawn still stood on e4, so e5d6 was never open. f7f5 comes last
  // and passes the pawn now on e5, so e5f6 is allowed.
  for (const char* move : {"e2e4", "g8f6", "e1e2", "f6g8", "e2e1", "d7d5", "e4e5", "f7f5"})
    ASSERT_TRUE(PlayMove(game, Squares(move), "01/02/26"));
  Referee referee;
  EXPECT_EQ(referee.follow(game), "");
  EXPECT_TRUE(referee.judging());
  EXPECT_EQ(referee.refusal(Squares("e5d6")), "A pawn moves diagonally only to take, and d6 is empty.");
  EXPECT_EQ(referee.refusal(Squares("e5f6")), "");
  // The knight and the bishop leave g1 and f1, so the refusal of e1g1 below is about the lost
  // right and not about blocked squares. The follow after these moves takes in four half-moves in
  // one call.
  ASSERT_TRUE(PlayMove(game, Squares("g1f3"), "01/02/26"));
  ASSERT_TRUE(PlayMove(game, Squares("a7a6"), "01/02/26"));
  ASSERT_TRUE(PlayMove(game, Squares("f1e2"), "01/02/26"));
  ASSERT_TRUE(PlayMove(game, Squares("a6a5"), "01/02/26"));
  EXPECT_EQ(referee.follow(game), "");
  EXPECT_EQ(referee.refusal(Squares("e1g1")), "White may no longer castle on the king's side.");

  // A passed turn cannot be replayed: the board alone is read, where a king
  // and rook on their squares keep the right no recorded move took.
  GameState passed;
  StartGame(passed, "01/02/26");
  for (const char* move : {"g1f3", "g8f6", "e2e3", "e7e6", "f1e2"})
    ASSERT_TRUE(PlayMove(passed, Squares(move), "01/02/26"));
  // Black's half of move 3 stays empty while the number goes on to 4, a gap that replaying the
  // recorded moves cannot bridge.
  passed.whiteToMove = 1;  // Black passes
  ++passed.moveNumber;
  Referee fromBoard;
  EXPECT_EQ(fromBoard.follow(passed), "");
  EXPECT_TRUE(fromBoard.judging());
  EXPECT_EQ(fromBoard.refusal(Squares("e1g1")), "");
  EXPECT_EQ(fromBoard.refusal(Squares("f3g5")), "");
  EXPECT_EQ(fromBoard.refusal(Squares("f3g4")), "A knight does not move from f3 to g4.");
}

TEST(Referee, KnowsTheBoardBeforeTheLastHalfMove) {
  struct Case {
    std::string_view fen;
    std::string_view moves;
    std::string_view square;
    Square before;
  } cases[] = {
      {kOpening, "e2e4 a7a6 e4e5 d7d5 e5d6", "d5", {PawnGlyph, BlackSide}},
      {kOpening, "e2e4 a7a6 e4e5 d7d5 e5d6", "e5", {PawnGlyph, WhiteSide}},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", "h1", {RookGlyph, WhiteSide}},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", "f1", {EmptyGlyph, 0}},
      {"8/P3k3/8/8/8/8/8/4K3 w - -", "a7a8", "a7", {PawnGlyph, WhiteSide}},
  };
  for (const Case& c : cases) {
    RefereedGame game(c.fen);
    game.moves(c.moves);
    game.referee.follow(game.game);
    const auto board = game.referee.boardBeforeLastHalfMove();
    ASSERT_TRUE(board.has_value()) << c.moves;
    // This board counts from zero, file first: d5 is [3][4], where game.at takes 4 and 5.
    const int file = c.square[0] - 'a', rank = c.square[1] - '1';
    EXPECT_EQ((*board)[std::size_t(file)][std::size_t(rank)], c.before) << c.moves << " " << c.square;
  }
  RefereedGame fresh;
  fresh.referee.follow(fresh.game);
  // With no half-move played there is no earlier board to give.
  EXPECT_FALSE(fresh.referee.boardBeforeLastHalfMove().has_value());
}

}  // namespace
}  // namespace rookline::game
