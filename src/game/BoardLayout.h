#pragma once
// Where the board's cells are on a rank's line in the Board Window: what
// DrawBoard writes and FindBoardPieces reads back from video memory. A
// rank's line is kRankDigitIndent blanks, the rank's digit, blanks up to
// the first square kRankDigitToFirstSquare columns after the digit, then
// the eight squares, each SquareWidth columns wide; the file letters below
// stand over the squares' first columns.
#include <string_view>

namespace rookline::game {

inline constexpr int kRankDigitIndent = 7;
inline constexpr int kRankDigitToFirstSquare = 4;

// The status panel's label before the last move's squares ("E2E4"), on a
// rank's line to the right of the board; the robot reads the move after it.
inline constexpr std::string_view kLastMoveLabel = "Last Move : ";

}  // namespace rookline::game
