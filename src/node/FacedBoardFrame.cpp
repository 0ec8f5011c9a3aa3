#include "node/FacedBoardFrame.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "comm/LineCodes.h"
#include "game/BoardDisplay.h"
#include "game/BoardLayout.h"
#include "robot/BoardFrame.h"

namespace rookline::node {
namespace {

constexpr char kLineEnd = '\r';
constexpr int kFirstSquareColumn = game::kRankDigitIndent + game::kRankDigitToFirstSquare;

// The frame cut at its line ends, which joining with them restores.
std::vector<std::string> SplitLines(std::string_view frame) {
  std::vector<std::string> lines(1);
  for (const char byte : frame) {
    if (byte == kLineEnd)
      lines.emplace_back();
    else
      lines.back() += byte;
  }
  return lines;
}

// The lines as the Remote Node shows them, each byte with its colour, for
// the frame reader.
std::vector<robot::ShownLine> Shown(const std::vector<std::string>& lines) {
  std::vector<robot::ShownLine> shown;
  bool white = false;
  for (const std::string& line : lines) {
    robot::ShownLine row;
    for (const char c : line) {
      const auto byte = std::uint8_t(c);
      if (byte == comm::WhiteColourCode)
        white = true;
      else if (byte == comm::BlackColourCode)
        white = false;
      else
        row.push_back({byte, white});
    }
    shown.push_back(std::move(row));
  }
  return shown;
}

// Whether a shown line is a rank's row: blanks up to the rank's digit.
bool IsRankRow(const robot::ShownLine& row) {
  const auto digitAt = std::size_t(game::kRankDigitIndent);
  if (row.size() <= digitAt) return false;
  for (std::size_t i = 0; i < digitAt; ++i)
    if (row[i].byte != ' ') return false;
  return row[digitAt].byte >= '1' && row[digitAt].byte <= '8';
}

// A rank's row or the letters' line cut at its shown columns: what stands
// before the first square, the eight squares (or letters) `width` columns
// each, and what follows them (a panel entry, a name). A colour code goes
// with the byte it colours, the next one shown.
struct CutRow {
  std::string head;
  std::array<std::string, 8> cells;
  std::string tail;
};

CutRow Cut(const std::string& line, int width) {
  CutRow cut;
  std::string codes;
  int column = 0;
  for (const char c : line) {
    if (comm::IsInBandCode(std::uint8_t(c))) {
      codes += c;
      continue;
    }
    std::string& into = column < kFirstSquareColumn           ? cut.head
                        : column < kFirstSquareColumn + 8 * width
                            ? cut.cells[std::size_t((column - kFirstSquareColumn) / width)]
                            : cut.tail;
    into += codes;
    into += c;
    codes.clear();
    ++column;
  }
  cut.tail += codes;
  return cut;
}

// The head of one row and its cells the other way round, then `tail`.
std::string Reversed(const CutRow& row, const std::string& tail) {
  std::string line = row.head;
  for (auto cell = row.cells.rbegin(); cell != row.cells.rend(); ++cell) line += *cell;
  return line + tail;
}

}  // namespace

std::string FaceBoardFrame(std::string_view frame, platform::BoardFacing facing) {
  if (facing == platform::BoardFacing::Turn) return std::string(frame);
  std::vector<std::string> lines = SplitLines(frame);
  const std::vector<robot::ShownLine> shown = Shown(lines);
  const std::optional<robot::FramedPosition> board = robot::ReadBoardFrame(shown);
  if (!board) return std::string(frame);
  // Sent, the side to move is at the bottom.
  if (game::BoardShowsWhiteBelow(facing, board->whiteToMove) == board->whiteToMove)
    return std::string(frame);

  std::size_t first = 0;
  while (!IsRankRow(shown[first])) ++first;  // the reader found one
  const int width = board->squareWidth;
  std::vector<std::string> turned = lines;
  // The labels above and below name the side on their edge of the board.
  std::swap(turned[first - 1], turned[first + 10]);
  for (std::size_t i = 0; i < 8; ++i) {
    const CutRow mirrored = Cut(lines[first + 7 - i], width);
    turned[first + i] = Reversed(mirrored, Cut(lines[first + i], width).tail);
  }
  const CutRow letters = Cut(lines[first + 9], width);
  turned[first + 9] = Reversed(letters, letters.tail);

  std::string out;
  for (std::size_t i = 0; i < turned.size(); ++i) {
    if (i > 0) out += kLineEnd;
    out += turned[i];
  }
  return out;
}

}  // namespace rookline::node
