#pragma once
// Reading a board back from the bytes of a frame the Local Node sends: the
// thirteen lines of its board redraw, with the colour codes that tell White's
// pieces (white-piece colour) from Black's (black-piece colour). The board's
// orientation tells whose turn it is (the side to move is at the bottom),
// and the status panel gives the last move. Either square width is read.
// Anything else in a frame (the move list, the help text) is not a board.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "game/ChessPosition.h"
#include "robot/CallReader.h"

namespace rookline::robot {

using FramedSquare = game::PlacedPiece;

struct FramedBoard {
  game::Placement squares{};
  bool whiteToMove = true;
  int squareWidth = 3;
  // The panel's Last Move ("E2E4"); empty in a new game.
  std::string lastMove;

  const FramedSquare& at(int file, int rank) const {
    return squares[std::size_t((rank - 1) * 8 + (file - 1))];
  }
  friend bool operator==(const FramedBoard&, const FramedBoard&) = default;
};

// The board in a frame's lines as the Remote Node shows them; nothing when
// they are not a whole board redraw.
std::optional<FramedBoard> ReadBoardFrame(const std::vector<ShownLine>& lines);

// Where the pieces stand and whose turn it is, in the first two fields of
// Forsyth-Edwards notation ("rnbqkbnr/.../RNBQKBNR w").
std::string PlacementFen(const FramedBoard& board);

}  // namespace rookline::robot
