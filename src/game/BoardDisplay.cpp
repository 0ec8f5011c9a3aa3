#include "game/BoardDisplay.h"

#include <algorithm>
#include <array>
#include <vector>

#include "comm/LineOutput.h"
#include "game/BaseName.h"
#include "game/BoardLayout.h"
#include "game/History.h"
#include "game/LineTexts.h"
#include "game/PanelClocks.h"
#include "tui/Text.h"
#include "tui/Windows.h"

namespace rookline::game {
namespace {

std::string sp(int count) {
  return std::string(std::size_t(count), ' ');
}

// The status panel's labels, beside the second to the eighth row printed.
constexpr std::array<std::string_view, 7> kPanelLabels = {
    "                  Move : #", "         Player's Turn : ", "             Last Move : ",
    "                Online : ",  "          Game Started : ", "        Last Move Date : ",
    "        Save File Name : "};

static_assert(std::ranges::any_of(kPanelLabels, [](std::string_view label) {
  return label.ends_with(kLastMoveLabel);
}));

// Where the Online entry stands among the labels above.
constexpr std::size_t kOnlineEntry = 3;
// While the call is a private line, the Online entry says that instead.
constexpr std::string_view kPrivateLineLabel = "          Private line : ";
// With the referee on, the first row printed, which has no entry
// otherwise, says so.
constexpr std::string_view kRefereeLabel = "               Referee : ";

// What the status panel shows beyond the game record.
struct PanelState {
  bool online = false;
  bool privateLine = false;  // the call up is a private line
  bool refereeOn = false;
  std::optional<PanelClocks> clocks;  // none for a game without them
  ClockSide toMove = ClockSide::White;
};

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

// The thirteen lines of a redraw, without their line ends, with White or
// Black at the bottom. Values (names above all) are cut to what their line
// has room for in a window `columns` wide.
// The row naming the side on one edge of the board; with clocks, that
// side's time follows in the panel's column.
std::string sideLine(int width, const PanelState& panel, int room, bool white) {
  const int labelIndent = width == 2 ? 16 : 19;
  std::string line = comm::WhiteColourText + sp(labelIndent) + (white ? "White" : "Black");
  if (!panel.clocks) return line;
  const ClockSide side = white ? ClockSide::White : ClockSide::Black;
  const int panelColumn = kRankDigitIndent + kRankDigitToFirstSquare + 8 * width;
  line += sp(panelColumn - labelIndent - 5);
  line += comm::BlackColourText;
  line += TimeLabel(side);
  line += comm::WhiteColourText;
  // The line carries the side to move at the bottom, this screen perhaps
  // not: the side to move is the game's.
  std::string value = panel.clocks->of(side);
  if (!panel.clocks->running && side == panel.toMove) value += kClocksStandMark;
  return withValue(std::move(line), value, room);
}

std::vector<std::string> boardLines(const GameState& game, int width, const PanelState& panel,
                                    int columns, bool whiteBelow) {
  const auto fileAt = [&](int column) { return whiteBelow ? column : 9 - column; };
  const auto values = panelValues(game, panel.online);
  const int room = lineRoom(columns);

  std::vector<std::string> lines;
  lines.push_back("  ");
  lines.push_back(sideLine(width, panel, room, !whiteBelow));
  for (int row = 0; row < 8; ++row) {
    const int rank = whiteBelow ? 8 - row : row + 1;
    std::string line = sp(kRankDigitIndent) + comm::BlackColourText +
                       tui::PadText(std::to_string(rank), kRankDigitToFirstSquare);
    for (int column = 1; column <= 8; ++column) {
      const Square& square = game.at(fileAt(column), rank);
      line += square.side == WhiteSide ? comm::WhiteColourText : comm::BlackColourText;
      line += tui::PadText(std::string(1, char(square.glyph)), width);
    }
    if (row > 0) {
      const std::size_t entry = std::size_t(row - 1);
      const bool privateLine = entry == kOnlineEntry && panel.online && panel.privateLine;
      line += comm::BlackColourText;
      line += privateLine ? kPrivateLineLabel : kPanelLabels[entry];
      line += comm::WhiteColourText;
      line = withValue(std::move(line), values[entry], room);
    } else if (panel.refereeOn) {
      line += comm::BlackColourText;
      line += kRefereeLabel;
      line += comm::WhiteColourText;
      line = withValue(std::move(line), "On", room);
    }
    lines.push_back(std::move(line));
  }
  lines.push_back(withValue(sp(width == 2 ? 37 : 45) + comm::BlackColourText + "White Player : " + comm::WhiteColourText,
                            game.whiteName, room));
  std::string letters = comm::BlackColourText + sp(kRankDigitIndent + kRankDigitToFirstSquare);
  for (int column = 1; column <= 8; ++column)
    letters += tui::PadText(std::string(1, FileLetter(fileAt(column), false)), width);
  lines.push_back(withValue(letters + sp(10) + comm::BlackColourText + "Black Player : " + comm::WhiteColourText, game.blackName, room));
  lines.push_back(sideLine(width, panel, room, whiteBelow));
  return lines;
}

}  // namespace

bool BoardShowsWhiteBelow(platform::BoardFacing facing, bool whiteToMove) {
  switch (facing) {
    case platform::BoardFacing::White: return true;
    case platform::BoardFacing::Black: return false;
    case platform::BoardFacing::Turn: break;
  }
  return whiteToMove;
}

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
  PanelState panel;
  panel.online = line.call.online();
  panel.privateLine = line.port().privateLine();
  panel.refereeOn = context.refereeOn;
  if (context.clocks != nullptr) panel.clocks = context.clocks->panelClocks();
  panel.toMove = context.game.whiteToMove == 1 ? ClockSide::White : ClockSide::Black;
  toolkit.messageWindow.cursorX = 1;
  toolkit.messageWindow.cursorY = console.cursorRow();
  tui::SelectWindow(console, toolkit.boardWindow);
  console.clearWindow();
  context.boardShown = true;
  line.echoChar(comm::BoardFrameCode, comm::EchoTo::Call);
  const int width = context.squareWidth == 2 ? 2 : 3;
  const int columns = toolkit.boardWindow.x2 - toolkit.boardWindow.x1 + 1;
  const GameState& game = context.game;
  // The line always carries the board with the side to move at the bottom;
  // this station's screen shows it as its player chose.
  const bool turnWhiteBelow = game.whiteToMove == 1;
  const bool shownWhiteBelow = BoardShowsWhiteBelow(context.boardFacing, turnWhiteBelow);
  const auto sentLines = boardLines(game, width, panel, columns, turnWhiteBelow);
  if (shownWhiteBelow == turnWhiteBelow) {
    for (const std::string& text : sentLines) line.echoLine(text, comm::EchoTo::ScreenAndCall);
  } else {
    const auto shownLines = boardLines(game, width, panel, columns, shownWhiteBelow);
    for (std::size_t i = 0; i < sentLines.size(); ++i) {
      line.echoLine(shownLines[i], comm::EchoTo::Screen);
      line.echoLine(sentLines[i], comm::EchoTo::Call);
    }
  }
  line.echoText(comm::BlackColourText, comm::EchoTo::ScreenAndCall);
  line.echoText(comm::BoardFrameText, comm::EchoTo::Call);
  tui::SelectWindow(console, toolkit.messageWindow);
  if (context.clocks != nullptr) context.clocks->boardDrawn();
}

void Announce(GameContext& context, std::string_view text) {
  auto& line = context.line;
  const std::string rule(kAnnouncementRule);
  line.echoLine(" ", comm::EchoTo::ScreenAndCall);
  line.echoLine("\x07" + comm::BlackColourText + rule + comm::WhiteColourText,
                comm::EchoTo::ScreenAndCall);
  // Each line of a text cut into lines is indented alike.
  for (std::size_t from = 0; from <= text.size();) {
    const std::size_t end = std::min(text.find('\n', from), text.size());
    line.echoLine("  " + std::string(text.substr(from, end - from)), comm::EchoTo::ScreenAndCall);
    from = end + 1;
  }
  line.echoLine(comm::BlackColourText + rule, comm::EchoTo::ScreenAndCall);
}

}  // namespace rookline::game
