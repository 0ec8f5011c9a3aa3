#pragma once
// The referee: the rules of chess applied to the game a station holds, for
// players who ask for them. It reads the game record (the board, the turn
// and the history), says why a move the rules do not allow is refused, and
// after each move what has come of it: check, checkmate, stalemate, a draw
// by the material left, a draw that may be claimed.
//
// Pure: it takes the record and gives verdicts and sentences; what shows
// them, and when, is its caller's. A record it has not seen (a load, a
// take-back, a new game) is taken stock of afresh: replayed from the
// opening when every recorded half-move is a legal move there, else read
// from the board alone. A board no legal game reaches (a king missing, the
// side that has just moved in check, a pawn on the first or last rank) is
// one it cannot judge; it says so once, and judges nothing more until
// Restart.
#include <optional>
#include <string>
#include <vector>

#include "game/ChessPosition.h"
#include "game/GameLine.h"
#include "game/GameState.h"
#include "game/LineTexts.h"
#include "game/MoveEntry.h"

namespace rookline::game {

inline constexpr std::string_view kNoPassingTurn =
    "Passing the turn is not a move in chess: with the referee on, [flip] is refused.";

class Referee {
 public:
  // A new game or a loaded one: whatever was known is forgotten, and a game
  // the referee could not judge may be judged again.
  void restart();

  // Brings the referee up to the record. Returns the sentence to say, once,
  // when the record turns out to be a game the rules cannot judge; empty
  // otherwise.
  std::string follow(const GameState& game);

  // The referee judges the game it last followed.
  bool judging() const { return state_ == State::Judging; }

  // Why the move may not be played in the game last followed, as a
  // sentence; empty when it may (and always when not judging). A game that
  // has ended refuses every move, saying how it ended.
  std::string refusal(const Move& move) const;

  // The move Refusal allowed as the rules make it, for the record to play
  // (PlayMove of a ChessMove, which completes an en passant capture);
  // nothing when not judging or the game has ended.
  std::optional<ChessMove> legalMove(const Move& move) const;

  // After the record has carried out a move Refusal allowed: what to
  // announce about the new position, in order; none when nothing needs
  // saying. A record that did not play it as the rules do is taken stock of
  // afresh next time.
  std::vector<std::string> played(const GameState& game, const Move& move);

  // How the game last followed stands by the rules.
  GameEnd ending() const { return line_.ending(); }
  const ChessPosition& position() const { return line_.now(); }
  const GameLine& line() const { return line_; }

  // The board as it stood before the last half-move of the game last
  // followed, when the referee saw that half-move played or replayed it; a
  // take-back puts it on the record, which alone cannot undo castling, a
  // promotion or an en passant capture.
  std::optional<Board> boardBeforeLastHalfMove() const;

 private:
  enum class State { Unseen, Judging, CannotJudge };

  // Takes stock of the record afresh.
  void rebuild(const GameState& game);
  bool matches(const GameState& game) const;
  // The move is a pawn's capture en passant that was open a move ago and
  // has lapsed.
  bool enPassantMissed(const Move& move) const;
  void remember(const GameState& game);

  State state_ = State::Unseen;
  // Why the referee cannot judge the game, when it cannot.
  std::string cannotJudge_;
  // The game since the referee began to judge it: from the opening when the
  // record replays from it, else from its board.
  GameLine line_;
  // What the record held when the referee last followed it.
  Board board_{};
  std::array<MoveRecord, kHistoryEntries> history_{};
  std::uint8_t whiteToMove_ = 0;
  std::int16_t moveNumber_ = 0;
};

// A refusal as the sentence a player reads.
std::string RefusalSentence(const Refusal& refusal);

}  // namespace rookline::game
