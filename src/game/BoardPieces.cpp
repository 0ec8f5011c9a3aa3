/*
 * Scans the Board Window's part of video memory row by row and marks which cells hold which side's
 * piece. FindBoardPieces clips the window to the screen and asks FindRank about each row; FindRank
 * looks for a rank digit and has IsRank test the squares after it at both widths. Only a row that
 * passes whole is read again, the glyph giving the kind and the foreground colour the side.
 * Nothing is kept between calls.
 */
#include "game/BoardPieces.h"

#include <algorithm>
#include <optional>

#include "game/BoardLayout.h"
#include "game/GameState.h"
#include "platform/pc/Colours.h"

namespace rookline::game {
namespace {

using platform::PieceKind;
using platform::PieceSide;
using platform::VideoMemory;

// Empty for a glyph that is no piece: IsRank then accepts only the empty square, and
// FindBoardPieces skips the cell.
std::optional<PieceKind> KindOf(std::uint8_t glyph) {
  switch (glyph) {
    case KingGlyph: return PieceKind::King;
    case QueenGlyph: return PieceKind::Queen;
    case RookGlyph: return PieceKind::Rook;
    case BishopGlyph: return PieceKind::Bishop;
    case KnightGlyph: return PieceKind::Knight;
    case PawnGlyph: return PieceKind::Pawn;
    default: return std::nullopt;
  }
}

using platform::Foreground;
using platform::kForegroundBits;

struct RankRow {
  int row;
  int firstSquare;  // the column of the first square
  int width;        // columns a square takes
};

// Whether the row holds a rank laid out from `digitColumn` with squares
// `width` wide, every square an empty square or a piece in one of the two
// colours and the rest of it blank.
bool IsRank(const VideoMemory& video, int row, int digitColumn, int width, int lastColumn,
            std::uint8_t white, std::uint8_t black) {
  const int first = digitColumn + kRankDigitToFirstSquare;
  // Tested before the squares are read, so no read goes past lastColumn. With the digit in column
  // 8 and width 3, the squares start in column 12 and need columns up to 12 + 24 - 1 = 35.
  if (first + 8 * width - 1 > lastColumn) return false;
  for (int column = digitColumn + 1; column < first; ++column)
    if (video.charAt(column, row) != ' ') return false;
  for (int square = 0; square < 8; ++square) {
    const int at = first + square * width;
    const std::uint8_t glyph = video.charAt(at, row);
    const std::uint8_t foreground = video.attrAt(at, row) & kForegroundBits;
    if (glyph != EmptyGlyph && !KindOf(glyph)) return false;
    // Holds for empty squares too: one square in a third colour rejects the whole row.
    if (foreground != white && foreground != black) return false;
    for (int pad = 1; pad < width; ++pad)
      if (video.charAt(at + pad, row) != ' ') return false;
  }
  return true;
}

std::optional<RankRow> FindRank(const VideoMemory& video, int row, int firstColumn,
                                int lastColumn, std::uint8_t white, std::uint8_t black) {
  for (int column = firstColumn; column <= lastColumn; ++column) {
    const std::uint8_t ch = video.charAt(column, row);
    if (ch < '1' || ch > '8' || (video.attrAt(column, row) & kForegroundBits) != black) continue;
    for (const int width : {3, 2})
      if (IsRank(video, row, column, width, lastColumn, white, black))
        return RankRow{row, column + kRankDigitToFirstSquare, width};
    return std::nullopt;  // the first rank digit decides
  }
  return std::nullopt;
}

}  // namespace

void FindBoardPieces(const VideoMemory& video, const tui::WindowRecord& boardWindow,
                     int whiteColour, int blackColour, platform::PieceMarks& marks) {
  const std::uint8_t white = Foreground(whiteColour);
  const std::uint8_t black = Foreground(blackColour);
  if (white == black) return;
  const int firstRow = std::max(1, boardWindow.y1);
  const int lastRow = std::min(VideoMemory::kRows, boardWindow.y2);
  const int firstColumn = std::max(1, boardWindow.x1);
  const int lastColumn = std::min(VideoMemory::kColumns, boardWindow.x2);
  for (int row = firstRow; row <= lastRow; ++row) {
    const auto rank = FindRank(video, row, firstColumn, lastColumn, white, black);
    if (!rank) continue;
    for (int square = 0; square < 8; ++square) {
      const int column = rank->firstSquare + square * rank->width;
      const auto kind = KindOf(video.charAt(column, row));
      if (!kind) continue;
      const bool isWhite = (video.attrAt(column, row) & kForegroundBits) == white;
      // IsRank has already held the foreground to these two colours, so not white means black
      // here. Cells without a piece keep whatever the caller had in marks.
      marks[platform::CellIndex(column, row)] = {isWhite ? PieceSide::White : PieceSide::Black,
                                                 *kind};
    }
  }
}

}  // namespace rookline::game
