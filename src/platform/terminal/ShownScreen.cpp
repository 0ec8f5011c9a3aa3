/*
 * Maps screen cells to glyphs, and glyphs to Unicode characters. ShowScreen pairs each cell's byte
 * with its mark and lets ShownGlyph pick the glyph; GlyphCharacter later resolves that number. The
 * symbol tables, the letters and the glyph numbers all rely on the order of PieceKind.
 */
#include "platform/terminal/ShownScreen.h"

#include "platform/pc/Cp437.h"

namespace rookline::platform {
namespace {

// In PieceKind's order: king, queen, rook, bishop, knight, pawn.
constexpr char32_t kWhiteSymbols[] = {U'\u2654', U'\u2655', U'\u2656',
                                      U'\u2657', U'\u2658', U'\u2659'};
constexpr char32_t kBlackSymbols[] = {U'\u265A', U'\u265B', U'\u265C',
                                      U'\u265D', U'\u265E', U'\u265F'};
constexpr char kLetters[] = {'K', 'Q', 'R', 'B', 'N', 'P'};

}  // namespace

char32_t GlyphCharacter(GlyphId glyph) {
  if (glyph < kFirstChessSymbol) return Cp437Glyph(std::uint8_t(glyph));
  // The remainder keeps the index inside the tables: glyph 263 gives 7, the black queen.
  const int symbol = (glyph - kFirstChessSymbol) % 12;
  return symbol < 6 ? kWhiteSymbols[symbol] : kBlackSymbols[symbol - 6];
}

GlyphId ShownGlyph(std::uint8_t byte, PieceMark mark, PieceStyle style) {
  if (mark.side == PieceSide::None || style == PieceStyle::Pc) return byte;
  const int kind = int(mark.kind);
  const bool white = mark.side == PieceSide::White;
  // A black knight is 256 + 6 + 4 = 266.
  if (style == PieceStyle::Unicode) return GlyphId(kFirstChessSymbol + (white ? 0 : 6) + kind);
  return GlyphId(white ? kLetters[kind] : kLetters[kind] - 'A' + 'a');
}

void ShowScreen(const VideoMemory& video, const PieceMarks& marks, PieceStyle style,
                ShownScreen& out) {
  const auto& bytes = video.bytes();
  for (std::size_t cell = 0; cell < out.size(); ++cell) {
    // Each cell takes two bytes, character then attribute: cell 5 is bytes 10 and 11.
    const std::uint8_t byte = bytes[cell * 2];
    const PieceMark mark = marks[cell];
    out[cell] = {ShownGlyph(byte, mark, style), bytes[cell * 2 + 1], mark.side};
  }
}

}  // namespace rookline::platform
