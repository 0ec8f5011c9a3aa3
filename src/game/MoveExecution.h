#pragma once
// Carrying out an accepted move: the history records it, the turn passes, the
// piece moves (taking what stood on the destination), a king's move from e1
// or e8 to the c- or g-file castles, and a pawn reaching the last rank
// becomes a queen.
#include <cstdint>
#include <string_view>

#include "game/GameContext.h"
#include "game/MoveEntry.h"

namespace rookline::game {

enum class CastlingKind {
  KingSide,   // "O-O": the king goes to file g
  QueenSide,  // "OOO": the king goes to file c
};

// The move must have passed ValidateMove; the names box before White's
// first move is the caller's (NamesDue, EnterPlayerNames). Returns false, changing nothing, when
// the history has no entry left for the move (see RecordFull) or a square is
// off the board.
bool ExecuteMove(GameContext& context, const Move& move);

// ExecuteMove on the record alone: what a move does to it, with
// dateText as the day it is played. For games made without a screen.
bool PlayMove(GameState& game, const Move& move, std::string_view dateText);

// A king on e1 or e8 moving to file c or g; the destination rank is not
// looked at. Asked before the king has moved.
bool IsCastling(const GameState& game, const Move& move);

// Puts the side's king and rook on their castled squares and empties the
// king's square and the rook's corner, whatever stood on any of them.
void Castle(GameState& game, std::uint8_t side, CastlingKind kind);

}  // namespace rookline::game
