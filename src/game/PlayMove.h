#pragma once
// What a move does to the game record: the history records it, the turn
// passes, the piece moves (taking what stood on the destination), a king's
// move from e1 or e8 to the c- or g-file castles, and a pawn reaching the
// last rank becomes a queen. A move the rules of chess name (a ChessMove)
// is played the same way, and an en passant capture is completed with it:
// every reader of a record (the referee, PGN export and import) sees the
// game the moves make.
#include <cstdint>
#include <string_view>

#include "game/ChessPosition.h"
#include "game/GameState.h"
#include "game/MoveEntry.h"

namespace rookline::game {

enum class CastlingKind {
  KingSide,   // "O-O": the king goes to file g
  QueenSide,  // "OOO": the king goes to file c
};

// The move must have passed ValidateMove; dateText is the day it is played.
// Returns false, changing nothing, when the history has no entry left for
// the move (see RecordFull) or a square is off the board.
bool PlayMove(GameState& game, const Move& move, std::string_view dateText);

// A legal move as the rules make it: PlayMove of its squares and, for an en
// passant capture, the pawn taken off the board and recorded as taken.
bool PlayMove(GameState& game, const ChessMove& move, std::string_view dateText);

// A king on e1 or e8 moving to file c or g; the destination rank is not
// looked at. Asked before the king has moved.
bool IsCastling(const GameState& game, const Move& move);

// Puts the side's king and rook on their castled squares and empties the
// king's square and the rook's corner, whatever stood on any of them.
void Castle(GameState& game, std::uint8_t side, CastlingKind kind);

}  // namespace rookline::game
