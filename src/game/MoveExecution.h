#pragma once
// Carrying out an accepted move: the history records it, the turn passes, the
// piece moves (taking what stood on the destination), a king's move from e1
// or e8 to the c- or g-file castles, and a pawn reaching the last rank
// becomes a queen.
#include <cstdint>
#include <string_view>

#include "game/GameContext.h"
#include "game/MoveEntry.h"
#include "game/PlayMove.h"

namespace rookline::game {

// The move must have passed ValidateMove; the names box before White's
// first move is the caller's (NamesDue, EnterPlayerNames). Returns false, changing nothing, when
// the history has no entry left for the move (see RecordFull) or a square is
// off the board.
bool ExecuteMove(GameContext& context, const Move& move);
// A move the rules of chess have named, en passant completed (the referee's).
bool ExecuteMove(GameContext& context, const ChessMove& move);

}  // namespace rookline::game
