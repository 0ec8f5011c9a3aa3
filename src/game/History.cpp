/*
 * Turns a move number and a side into a place in the history array. The range check sits in one
 * lookup, which the last half-move goes through too.
 */
#include "game/History.h"

#include <utility>

namespace rookline::game {

const HalfMove* HalfMoveAt(const GameState& game, int moveNumber, bool white) {
  if (moveNumber < 0 || moveNumber >= kHistoryEntries) return nullptr;
  const MoveRecord& entry = game.history[std::size_t(moveNumber)];
  return white ? &entry.white : &entry.black;
}

HalfMove* HalfMoveAt(GameState& game, int moveNumber, bool white) {
  // The cast only removes the const added here; the caller's game was not const.
  return const_cast<HalfMove*>(HalfMoveAt(std::as_const(game), moveNumber, white));
}

const HalfMove* LastHalfMove(const GameState& game) {
  // At White's first move this is entry 0, Black's half: in range, so not null.
  return game.whiteToMove == 1 ? HalfMoveAt(game, game.moveNumber - 1, false)
                               : HalfMoveAt(game, game.moveNumber, true);
}

HalfMove* LastHalfMove(GameState& game) {
  return const_cast<HalfMove*>(LastHalfMove(std::as_const(game)));
}

int HalfMovesBefore(const GameState& game) {
  // Move 3 with Black to move gives 2 * 2 + 1 = 5.
  return (game.moveNumber - 1) * 2 + (game.whiteToMove == 1 ? 0 : 1);
}

}  // namespace rookline::game
