#pragma once
// A game as the rules follow it: the positions from where it began to now,
// the half-moves since a capture or a pawn move, what counts as the same
// position for a repetition, and how the game stands: ended (checkmate,
// stalemate, neither side able to mate) or going on, perhaps with a draw a
// player may claim (the same position three times, fifty moves without a
// capture or a pawn move). A claimable draw does not end the game: it goes
// on until a player ends it. The referee, the robot and PGN export all ask
// this one line.
#include <cstddef>
#include <vector>

#include "game/ChessPosition.h"

namespace rookline::game {

// Neither side has the pieces to mate: kings alone, a king and one knight or
// bishop against a king, or only bishops that all stand on squares of one
// colour.
bool InsufficientMaterial(const ChessPosition& position);

// The side (`white`) cannot mate by any series of legal moves, whatever
// the other side does: what decides a game whose other side's time is up
// (a draw, not a win). A lone king; a king and one knight against a bare
// king; a king and bishops all on squares of one colour against a king
// with at most bishops on that same colour. Anything more can help mate
// itself, by blocking its own king's squares.
bool CannotMate(const ChessPosition& position, bool white);

// How a game has ended by the rules, if it has.
enum class GameEnd { None, Checkmate, Stalemate, InsufficientMaterial };

inline constexpr int kFiftyMoveHalfMoves = 100;

class GameLine {
 public:
  explicit GameLine(const ChessPosition& base = ChessPosition::start());

  // Plays a move taken from legalMoves().
  void play(const ChessMove& move);
  // Goes back to the position after `halfMoves` half-moves from the base.
  void backTo(std::size_t halfMoves);

  // Half-moves played since the base.
  std::size_t halfMoves() const { return plies_.size() - 1; }
  const ChessPosition& base() const { return plies_.front().position; }
  const ChessPosition& now() const { return plies_.back().position; }
  // The position after `halfMoves` half-moves from the base.
  const ChessPosition& at(std::size_t halfMoves) const { return plies_[halfMoves].position; }
  const std::vector<ChessMove>& legalMoves() const { return legal_; }

  GameEnd ending() const { return ending_; }
  // Half-moves since the last capture or pawn move (since the base, when
  // none came after it).
  int quietHalfMoves() const { return plies_.back().quiet; }
  // A draw a player may claim; the game goes on.
  bool repeatedThrice() const { return repeatedThrice_; }
  bool fiftyMoves() const { return quietHalfMoves() >= kFiftyMoveHalfMoves; }

 private:
  struct Ply {
    ChessPosition position;
    // The position as repetitions count it: a square a pawn passed over
    // counts only when a pawn can take on it, for two positions are the
    // same only when the same moves are open in both.
    ChessPosition repetitionKey;
    int quiet = 0;
  };
  void assess();

  std::vector<Ply> plies_;
  std::vector<ChessMove> legal_;  // of now()
  GameEnd ending_ = GameEnd::None;
  bool repeatedThrice_ = false;
};

}  // namespace rookline::game
