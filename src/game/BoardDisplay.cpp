#include "game/BoardDisplay.h"

#include <algorithm>
#include <array>
#include <vector>

#include "comm/LineOutput.h"
#include "game/BaseName.h"
#include "game/History.h"
#include "tui/Text.h"
#include "tui/Windows.h"

namespace rookline::game {
namespace {

const std::string C1(1, char(comm::WhiteColourCode));
const std::string C0(1, char(comm::BlackColourCode));

std::string sp(int count) {
  return std::string(std::size_t(count), ' ');
}

// The status panel's labels, beside the second to the eighth row printed.
constexpr std::array<std::string_view, 7> kPanelLabels = {
    "                  Move : #", "         Player's Turn : ", "             Last Move : ",
    "                Online : ",  "          Game Started : ", "        Last Move Date : ",
    "        Save File Name : "};

std::array<std::string, 7> panelValues(const GameState& game, bool online) {
  const HalfMove* last = LastHalfMove(game);
  return {std::to_string(game.moveNumber),
          game.whiteToMove == 1 ? game.whiteName : game.blackName,
          last != nullptr ? MoveText(*last) : std::string(),
          tui::YesNoText(online),
          game.startDate,
          game.lastMoveDate,
          BaseName(game.saveFileName)};
}

// How many characters a line holds in a window `columns` wide without
// wrapping: writing its last column would move the cursor to the next row,
// and the line end after it would leave a blank row and scroll the board.
int lineRoom(int columns) {
  return columns - 1;
}

// What a line shows: its bytes without the colour codes.
int shownLength(std::string_view line) {
  int length = 0;
  for (const char c : line)
    if (!comm::IsInBandCode(std::uint8_t(c))) ++length;
  return length;
}

// `line` followed by as much of `value` as fits in `room` shown characters.
std::string withValue(std::string line, std::string_view value, int room) {
  const int left = std::max(0, room - shownLength(line));
  line += value.substr(0, std::size_t(left));
  return line;
}

// The thirteen lines of a redraw, without their line ends. Values (names
// above all) are cut to what their line has room for in a window `columns`
// wide.
std::vector<std::string> boardLines(const GameState& game, int width, bool online, int columns) {
  const bool whiteBelow = game.whiteToMove == 1;
  const int labelIndent = width == 2 ? 16 : 19;
  const auto fileAt = [&](int column) { return whiteBelow ? column : 9 - column; };
  const auto values = panelValues(game, online);
  const int room = lineRoom(columns);

  std::vector<std::string> lines;
  lines.push_back("  ");
  lines.push_back(C1 + sp(labelIndent) + (whiteBelow ? "Black" : "White"));
  for (int row = 0; row < 8; ++row) {
    const int rank = whiteBelow ? 8 - row : row + 1;
    std::string line = sp(7) + C0 + tui::PadText(std::to_string(rank), 4);
    for (int column = 1; column <= 8; ++column) {
      const Square& square = game.at(fileAt(column), rank);
      line += square.side == WhiteSide ? C1 : C0;
      line += tui::PadText(std::string(1, char(square.glyph)), width);
    }
    if (row > 0) {
      line += C0;
      line += kPanelLabels[std::size_t(row - 1)];
      line += C1;
      line = withValue(std::move(line), values[std::size_t(row - 1)], room);
    }
    lines.push_back(std::move(line));
  }
  lines.push_back(withValue(sp(width == 2 ? 37 : 45) + C0 + "White Player : " + C1,
                            game.whiteName, room));
  std::string letters = C0 + sp(11);
  for (int column = 1; column <= 8; ++column)
    letters += tui::PadText(std::string(1, FileLetter(fileAt(column), false)), width);
  lines.push_back(withValue(letters + sp(10) + C0 + "Black Player : " + C1, game.blackName, room));
  lines.push_back(C1 + sp(labelIndent) + (whiteBelow ? "White" : "Black"));
  return lines;
}

}  // namespace

char FileLetter(int file, bool upper) {
  if (file < 1 || file > 8) return '0';
  return char((upper ? 'A' : 'a') + file - 1);
}

std::string MoveText(const HalfMove& half) {
  if (!half.played()) return {};
  return FileLetter(half.fromFile, true) + std::to_string(half.fromRank) +
         FileLetter(half.toFile, true) + std::to_string(half.toRank);
}

void DrawBoard(GameContext& context) {
  auto& toolkit = context.toolkit;
  auto& console = toolkit.console;
  auto& line = context.line;
  const bool online = line.Online;
  toolkit.MessageWindow.CursorX = 1;
  toolkit.MessageWindow.CursorY = console.CursorRow();
  tui::SelectWindow(console, toolkit.BoardWindow);
  console.ClearWindow();
  context.BoardShown = true;
  line.EchoChar(comm::BoardFrameCode, false, online);
  const int width = context.SquareWidth == 2 ? 2 : 3;
  const int columns = toolkit.BoardWindow.X2 - toolkit.BoardWindow.X1 + 1;
  for (const std::string& text : boardLines(context.game, width, online, columns))
    line.EchoLine(text, true, online);
  line.EchoText(C0, true, online);
  line.EchoText(std::string(1, char(comm::BoardFrameCode)), false, online);
  tui::SelectWindow(console, toolkit.MessageWindow);
}

void Announce(GameContext& context, std::string_view text) {
  auto& line = context.line;
  const bool online = line.Online;
  const std::string rule(74, '-');
  line.EchoLine(" ", true, online);
  line.EchoLine("\x07" + C0 + rule + C1, true, online);
  line.EchoLine("  " + std::string(text), true, online);
  line.EchoLine(C0 + rule, true, online);
}

}  // namespace rookline::game
