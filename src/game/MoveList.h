#pragma once
// The two commands that work on the move history: the list of every move in
// the Board Window of both stations, and taking the last half-move back.
#include <optional>

#include "game/GameContext.h"

namespace rookline::game {

// Lists the moves since the game started, one full move per line with what
// each half-move captured, in a frame the other station draws in its own
// Board Window. Either player can hold the list (PauseCheck).
void ListMoves(GameContext& context);

// Before each line of the list: a key waiting on this station, or a byte
// waiting on the line, holds the list until another key (or byte) comes.
// A hold from the line also ends when the line is lost.
void PauseCheck(GameContext& context);

// Undoes the last half-move: the piece goes back, what it took comes back,
// the record is cleared and the turn returns; then the board is redrawn. At
// the start of a game it announces that there is nothing to take back.
// `boardBefore`, when given, is the whole board as it stood before that
// half-move (the referee knows it), which the record alone cannot restore
// after castling, a promotion or an en passant capture.
void TakeBack(GameContext& context, const std::optional<Board>& boardBefore = std::nullopt);

}  // namespace rookline::game
