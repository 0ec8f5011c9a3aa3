#pragma once
// What the terminal is to show for each cell of the emulated screen. Video
// memory holds code page 437 bytes and attributes; before a present, each
// cell becomes a glyph and its attribute: the byte's own glyph, except for
// the chess pieces on the board, which take the player's piece style
// (ROOKLINE_PIECES). Only this station's terminal sees the difference: video
// memory, the line, saved games and captures keep the bytes.
//
// A piece's side cannot be told from its byte (both sides draw the same
// glyph, in their own colours), and a '+' or '?' is a king or a knight only
// on a board square. So which cells are pieces is found by the code that
// draws the board, from video memory as it stands (a PieceFinder); the
// display knows nothing of the board's layout.
#include <array>
#include <cstdint>
#include <functional>

#include "platform/pc/VideoMemory.h"

namespace rookline::platform {

enum class PieceSide : std::uint8_t { None, White, Black };
enum class PieceKind : std::uint8_t { King, Queen, Rook, Bishop, Knight, Pawn };

// What stands in one cell: no piece, or a piece of a side.
struct PieceMark {
  PieceSide side = PieceSide::None;
  PieceKind kind = PieceKind::Pawn;
  friend bool operator==(const PieceMark&, const PieceMark&) = default;
};

inline constexpr int kScreenCells = VideoMemory::kColumns * VideoMemory::kRows;
// One mark a cell, index (row - 1) * 80 + column - 1.
using PieceMarks = std::array<PieceMark, kScreenCells>;
constexpr std::size_t CellIndex(int column, int row) {
  return std::size_t((row - 1) * VideoMemory::kColumns + column - 1);
}

// Marks the pieces it finds in video memory; `marks` arrives all None.
using PieceFinder = std::function<void(const VideoMemory& video, PieceMarks& marks)>;

// How pieces are drawn: the PC's glyphs (the bytes as they are), the chess
// symbols of Unicode (white ♔♕♖♗♘♙, black ♚♛♜♝♞♟), or letters (White's
// K Q R B N P, Black's k q r b n p).
enum class PieceStyle : std::uint8_t { Pc, Unicode, Letters };

// A glyph the terminal draws: 0-255 are the code page 437 glyphs of those
// bytes (ASCII letters among them), kFirstChessSymbol on the twelve chess
// symbols, White's king to pawn then Black's.
using GlyphId = std::uint16_t;
inline constexpr GlyphId kFirstChessSymbol = 256;
inline constexpr int kGlyphCount = 256 + 12;

// The Unicode character of a glyph.
char32_t GlyphCharacter(GlyphId glyph);

// The glyph a cell holding `byte` shows with `mark` in `style`.
GlyphId ShownGlyph(std::uint8_t byte, PieceMark mark, PieceStyle style);

// One cell as the terminal is to show it. `piece` lets a terminal without
// colours tell the sides apart.
struct ShownCell {
  GlyphId glyph = ' ';
  std::uint8_t attribute = 0x07;
  PieceSide piece = PieceSide::None;
  friend bool operator==(const ShownCell&, const ShownCell&) = default;
};
using ShownScreen = std::array<ShownCell, kScreenCells>;

// The whole screen as the terminal is to show it.
void ShowScreen(const VideoMemory& video, const PieceMarks& marks, PieceStyle style,
                ShownScreen& out);

}  // namespace rookline::platform
