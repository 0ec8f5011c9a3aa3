#pragma once
// Reading a board back from the bytes of a frame the Local Node sends: the
// thirteen lines of its board redraw, with the colour codes that tell White's
// pieces (white-piece colour) from Black's (black-piece colour). The board's
// orientation tells whose turn it is (the side to move is at the bottom),
// and the status panel gives the last move. Either square width is read.
// Anything else in a frame (the move list, the help text) is not a board.
#include <optional>
#include <vector>

#include "game/ChessPosition.h"
#include "game/MoveEntry.h"
#include "robot/CallReader.h"

namespace rookline::robot {

// What a board frame shows, in the chess model's own values.
struct FramedPosition {
  // Where the pieces stand and whose turn it is, with the castling rights
  // its kings and rooks still allow and the en passant square its last
  // move leaves; nothing when a side has not one king, which no position
  // holds (without the referee a king can be taken).
  std::optional<game::ChessPosition> position;
  // The side at the bottom, which is to move (the position's, when there
  // is one).
  bool whiteToMove = true;
  // The panel's Last Move; nothing in a new game.
  std::optional<game::Move> lastMove;
  // The columns a square is drawn with (2 or 3). A board drawn again in
  // another width is the same board.
  int squareWidth = 3;

  friend bool operator==(const FramedPosition& a, const FramedPosition& b) {
    return a.position == b.position && a.whiteToMove == b.whiteToMove && a.lastMove == b.lastMove;
  }
};

// The board in a frame's lines as the Remote Node shows them; nothing when
// they are not a whole board redraw.
std::optional<FramedPosition> ReadBoardFrame(const std::vector<ShownLine>& lines);

}  // namespace rookline::robot
