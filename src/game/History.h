#pragma once
// Finding half-moves in the history. Entries lie at move numbers 0-150; a
// place outside them (the move record is full, or a record was damaged) has
// no half-move, and these return null for it rather than read past the end.
#include "game/GameState.h"

namespace rookline::game {

// White's or Black's half of history entry moveNumber, or null outside 0-150.
HalfMove* HalfMoveAt(GameState& game, int moveNumber, bool white);
const HalfMove* HalfMoveAt(const GameState& game, int moveNumber, bool white);

// The half-move played last, the one a take-back undoes: Black's half of the
// previous entry when White is to move, else White's half of this entry.
HalfMove* LastHalfMove(GameState& game);
const HalfMove* LastHalfMove(const GameState& game);

// How many half-moves come before the one about to be played (passed turns
// included): 0 at White's first move.
int HalfMovesBefore(const GameState& game);

}  // namespace rookline::game
