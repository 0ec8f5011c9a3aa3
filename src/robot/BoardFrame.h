#pragma once
// Reading a board back from the bytes of a frame the Local Node sends: the
// thirteen lines of its board redraw, with the colour codes that tell White's
// pieces (white-piece colour) from Black's (black-piece colour). The board's
// orientation tells whose turn it is (the side to move is at the bottom),
// and the status panel gives the last move, the move number and, in a
// game on the clock, both players' times. Either square width is read.
// Anything else in a frame (the move list, the help text) is not a board.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "game/ChessPosition.h"
#include "robot/CallReader.h"

namespace rookline::robot {

using FramedSquare = game::PlacedPiece;

// What the panel says beside the position: the move number (0 when it
// shows none) and, in a game on the clock, each player's time as the
// board was sent.
struct FramedPanel {
  int moveNumber = 0;
  std::optional<std::chrono::milliseconds> whiteTime;
  std::optional<std::chrono::milliseconds> blackTime;
  bool operator==(const FramedPanel&) const = default;
};

struct FramedBoard {
  game::Placement squares{};
  bool whiteToMove = true;
  int squareWidth = 3;
  // The panel's Last Move ("E2E4"); empty in a new game.
  std::string lastMove;
  FramedPanel panel;

  const FramedSquare& at(int file, int rank) const {
    return squares[std::size_t((rank - 1) * 8 + (file - 1))];
  }
  // The same board: the panel's other values are left out, since a board
  // drawn again on the clock shows the same position at later times.
  friend bool operator==(const FramedBoard& a, const FramedBoard& b) {
    return a.squares == b.squares && a.whiteToMove == b.whiteToMove &&
           a.squareWidth == b.squareWidth && a.lastMove == b.lastMove;
  }
};

// The board in a frame's lines as the Remote Node shows them; nothing when
// they are not a whole board redraw.
std::optional<FramedBoard> ReadBoardFrame(const std::vector<ShownLine>& lines);

// Where the pieces stand and whose turn it is, in the first two fields of
// Forsyth-Edwards notation ("rnbqkbnr/.../RNBQKBNR w").
std::string PlacementFen(const FramedBoard& board);

}  // namespace rookline::robot
