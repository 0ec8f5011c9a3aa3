#pragma once
// Reading a typed move (four characters: file, rank, file, rank, as E2E4)
// and deciding whether it may be made. Only ownership is checked: how the
// pieces move is left to the players.
#include <cstdint>
#include <string>
#include <string_view>

#include "game/GameState.h"

namespace rookline::game {

// A move as four board coordinates; files 1-8 stand for a-h.
struct Move {
  std::int16_t fromFile = 0;
  std::int16_t fromRank = 0;
  std::int16_t toFile = 0;
  std::int16_t toRank = 0;
  friend bool operator==(const Move&, const Move&) = default;
};

inline constexpr std::string_view kNotOnBoard = "Those are not valid board coordinates.";
inline constexpr std::string_view kNoPiece = "There is no piece on that space.";
inline constexpr std::string_view kOwnPiece = "You cannot capture your own piece.";
inline constexpr std::string_view kNotYourTurn = "It is not your turn.";
inline constexpr std::string_view kRecordFull =
    "The move record is full: save the game and start a new one.";

// The code of the character's upper-case form minus 64: A-H and a-h give
// 1-8, everything else a number outside 1-8.
std::int16_t LetterToFile(std::uint8_t ch);

// Characters 1 and 3 are files, 2 and 4 ranks (a digit, else 0). A missing
// character gives a coordinate off the board.
Move ParseMove(std::string_view text);

// Empty when the move may be made, else the message for the first check that
// fails. side is the side to move (GameState::whiteToMove).
std::string ValidateMove(const GameState& game, const Move& move, std::uint8_t side);

// True when the half-move about to be played has no entry left in the
// history (moves 1-150).
bool RecordFull(const GameState& game);

inline bool OnBoard(int file, int rank) {
  return file >= 1 && file <= 8 && rank >= 1 && rank <= 8;
}

}  // namespace rookline::game
