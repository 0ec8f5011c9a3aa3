#pragma once
// The one game a station holds: the board, whose turn it is, the move
// number, the history of every half-move, the two dates, the two names and
// the save file. Pieces are known only by their code page 437 glyph.
#include <array>
#include <cstdint>
#include <string>

namespace rookline::game {

inline constexpr std::uint8_t PawnGlyph = 6;
inline constexpr std::uint8_t KnightGlyph = 63;
inline constexpr std::uint8_t BishopGlyph = 140;
inline constexpr std::uint8_t RookGlyph = 227;
inline constexpr std::uint8_t QueenGlyph = 15;
inline constexpr std::uint8_t KingGlyph = 43;
inline constexpr std::uint8_t EmptyGlyph = 249;

inline constexpr bool IsPieceGlyph(std::uint8_t glyph) {
  return glyph == PawnGlyph || glyph == QueenGlyph || glyph == KingGlyph ||
         glyph == KnightGlyph || glyph == BishopGlyph || glyph == RookGlyph;
}

inline constexpr std::uint8_t WhiteSide = 1;
inline constexpr std::uint8_t BlackSide = 0;

// Two bytes: glyph, then side (1 White, 0 Black; 0 for an empty square).
struct Square {
  std::uint8_t glyph = 0;
  std::uint8_t side = 0;
  friend bool operator==(const Square&, const Square&) = default;
};

// Ten bytes on disk. A half-move not yet played is all zero.
struct HalfMove {
  std::int16_t fromFile = 0;
  std::int16_t fromRank = 0;
  std::int16_t toFile = 0;
  std::int16_t toRank = 0;
  Square captured{};  // what stood on the destination before the move
  bool played() const { return fromFile != 0; }
  friend bool operator==(const HalfMove&, const HalfMove&) = default;
};

// Both halves of move number n, in history entry n.
struct MoveRecord {
  HalfMove white{};
  HalfMove black{};
  friend bool operator==(const MoveRecord&, const MoveRecord&) = default;
};

inline constexpr int kHistoryEntries = 151;  // entries 0-150; moves 1-150 are played
inline constexpr int kLastMoveNumber = 150;

// The 64 squares, board[file - 1][rank - 1].
using Board = std::array<std::array<Square, 8>, 8>;

struct GameState {
  std::uint8_t whiteToMove = 1;
  std::int16_t moveNumber = 1;
  std::string startDate;     // MM/DD/YY, at most 8 characters
  std::string lastMoveDate;  // at most 8 characters; empty in a new game
  std::string whiteName;     // at most 20 characters
  std::string blackName;     // at most 20 characters
  std::string saveFileName;  // at most 80 characters; empty when none
  // board[file - 1][rank - 1], files a-h as 1-8: file-major, as saved.
  Board board{};
  std::array<MoveRecord, kHistoryEntries> history{};

  // The game no longer belongs to a file: the status panel stops naming
  // one, the next save asks for a name and no question speaks of the file's
  // unsaved moves. A station that starts, an [OVER] (answered either way)
  // and a load that begins (loaded or not) all let go of the file.
  void forgetSaveFile() { saveFileName.clear(); }

  Square& at(int file, int rank) { return board[std::size_t(file - 1)][std::size_t(rank - 1)]; }
  const Square& at(int file, int rank) const {
    return board[std::size_t(file - 1)][std::size_t(rank - 1)];
  }
};

inline constexpr std::size_t kMaxNameLength = 20;
inline constexpr std::size_t kMaxDateLength = 8;
inline constexpr std::size_t kMaxFileNameLength = 80;

}  // namespace rookline::game
