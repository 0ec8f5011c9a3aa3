#include "robot/BoardFrame.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "game/BoardLayout.h"
#include "game/GameState.h"
#include "game/MoveEntry.h"

namespace rookline::robot {
namespace {

using game::Piece;

std::string Text(const ShownLine& line) {
  std::string text;
  for (const auto& shown : line) text += char(shown.byte);
  return text;
}

// A rank row (BoardLayout): blanks, the rank's digit and blanks up to the
// first square, then eight squares of `width` columns, each its glyph and
// spaces. The panel entry may follow.
constexpr std::size_t kRankDigitColumn = game::kRankDigitIndent;
constexpr std::size_t kFirstSquareColumn = game::kRankDigitIndent + game::kRankDigitToFirstSquare;

std::optional<int> RankOfRow(const std::string& text) {
  if (text.size() < kFirstSquareColumn + 16) return std::nullopt;
  if (text.compare(0, kRankDigitColumn, std::string(kRankDigitColumn, ' ')) != 0)
    return std::nullopt;
  const char digit = text[kRankDigitColumn];
  if (digit < '1' || digit > '8') return std::nullopt;
  if (text.compare(kRankDigitColumn + 1, kFirstSquareColumn - kRankDigitColumn - 1,
                   std::string(kFirstSquareColumn - kRankDigitColumn - 1, ' ')) != 0)
    return std::nullopt;
  return digit - '0';
}

bool ReadSquares(const ShownLine& row, int width, std::array<game::PlacedPiece, 8>& out) {
  for (std::size_t i = 0; i < 8; ++i) {
    const std::size_t at = kFirstSquareColumn + i * std::size_t(width);
    if (at + std::size_t(width) > row.size()) return false;
    const auto piece = game::PieceOfGlyph(row[at].byte);
    if (!piece) return false;
    for (std::size_t pad = 1; pad < std::size_t(width); ++pad)
      if (row[at + pad].byte != ' ') return false;
    out[i] = {*piece, *piece != Piece::None && row[at].whiteColour};
  }
  return true;
}

// The square width a rank row is drawn with: the glyph of the second
// square stands two or three columns after the first.
std::optional<int> WidthOfRow(const ShownLine& row) {
  for (const int width : {3, 2}) {
    std::array<game::PlacedPiece, 8> squares{};
    if (ReadSquares(row, width, squares)) return width;
  }
  return std::nullopt;
}

std::string PanelValue(const std::string& text, std::string_view label) {
  const auto at = text.find(label);
  if (at == std::string::npos) return {};
  std::string value = text.substr(at + label.size());
  while (!value.empty() && value.back() == ' ') value.pop_back();
  return value;
}

// The panel's last move ("E2E4") as squares; nothing for what names no
// move (an empty entry in a new game).
std::optional<game::Move> PanelMove(std::string_view text) {
  if (text.size() != 4) return std::nullopt;
  const game::Move move = game::ParseMove(text);
  if (!game::OnBoard(move.fromFile, move.fromRank) || !game::OnBoard(move.toFile, move.toRank))
    return std::nullopt;
  return move;
}

}  // namespace

std::optional<FramedPosition> ReadBoardFrame(const std::vector<ShownLine>& lines) {
  // The rows of the eight ranks come together, after the blank line and
  // the top label; find the first.
  std::size_t first = 0;
  while (first < lines.size() && !RankOfRow(Text(lines[first]))) ++first;
  if (first + 8 > lines.size() || first < 2) return std::nullopt;
  const std::string top = Text(lines[first - 1]);
  // The labels above and below name the side on their edge of the board.
  const bool topBlack = top.find(game::SideName(false)) != std::string::npos;
  const bool topWhite = top.find(game::SideName(true)) != std::string::npos;
  if (topBlack == topWhite) return std::nullopt;

  const auto width = WidthOfRow(lines[first]);
  if (!width) return std::nullopt;
  const auto firstRank = RankOfRow(Text(lines[first]));
  // White to move: ranks 8 down to 1, files a to h; Black: 1 up to 8, h to a.
  const bool whiteToMove = *firstRank == 8;
  if (!whiteToMove && *firstRank != 1) return std::nullopt;
  if (whiteToMove != topBlack) return std::nullopt;
  game::Placement placement{};
  std::string lastMove;
  for (int i = 0; i < 8; ++i) {
    const auto& row = lines[first + std::size_t(i)];
    const std::string text = Text(row);
    const int rank = whiteToMove ? 8 - i : 1 + i;
    if (RankOfRow(text) != rank) return std::nullopt;
    std::array<game::PlacedPiece, 8> squares{};
    if (!ReadSquares(row, *width, squares)) return std::nullopt;
    for (int column = 0; column < 8; ++column) {
      const int file = whiteToMove ? 1 + column : 8 - column;
      placement[game::PlacementIndex(file, rank)] = squares[std::size_t(column)];
    }
    if (const auto value = PanelValue(text, game::kLastMoveLabel); !value.empty()) lastMove = value;
  }
  // The letters line under the board, in the order the files were drawn,
  // and the bottom label naming the side to move.
  if (first + 10 >= lines.size()) return std::nullopt;
  const std::string letters = Text(lines[first + 9]);
  const std::string expected = whiteToMove ? "a" : "h";
  if (letters.find(std::string(11, ' ') + expected) != 0) return std::nullopt;
  const std::string bottom = Text(lines[first + 10]);
  if (bottom.find(game::SideName(whiteToMove)) == std::string::npos) return std::nullopt;
  FramedPosition framed;
  framed.whiteToMove = whiteToMove;
  framed.lastMove = PanelMove(lastMove);
  framed.position = game::ChessPosition::fromBoard(placement, whiteToMove, framed.lastMove);
  framed.squareWidth = *width;
  return framed;
}

}  // namespace rookline::robot
