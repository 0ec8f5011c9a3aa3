#include "game/NewGame.h"

#include "tui/Keyboard.h"
#include "tui/PopUp.h"
#include "tui/Prompts.h"
#include "tui/Windows.h"

namespace rookline::game {
namespace {

// Rank 1 and rank 8, files a to h.
constexpr std::array<std::uint8_t, 8> kBackRank = {RookGlyph, KnightGlyph, BishopGlyph, QueenGlyph,
                                                   KingGlyph, BishopGlyph, KnightGlyph, RookGlyph};

void askName(tui::Toolkit& toolkit, int row, std::string_view prompt, std::string& name) {
  auto& console = toolkit.console;
  console.brightOff();
  tui::WriteAt(console, row, 3, prompt);
  console.brightOn();
  toolkit.lastKey = tui::EditLine(toolkit, name, int(kMaxNameLength), console.cursorColumn(),
                                  console.cursorRow());
}

}  // namespace

void NewGame(GameContext& context) {
  StartGame(context.game, context.toolkit.dateText);
}

void StartGame(GameState& game, std::string_view dateText) {
  game.moveNumber = 1;
  game.whiteToMove = 1;
  game.whiteName.clear();
  game.blackName.clear();
  game.history.fill(MoveRecord{});
  game.startDate = std::string(dateText.substr(0, kMaxDateLength));
  game.lastMoveDate.clear();
  for (auto& file : game.board) file.fill(Square{EmptyGlyph, 0});
  for (int file = 1; file <= 8; ++file) {
    game.at(file, 2) = Square{PawnGlyph, WhiteSide};
    game.at(file, 7) = Square{PawnGlyph, BlackSide};
    game.at(file, 1) = Square{kBackRank[std::size_t(file - 1)], WhiteSide};
    game.at(file, 8) = Square{kBackRank[std::size_t(file - 1)], BlackSide};
  }
}

bool NamesDue(const GameState& game) {
  return game.whiteToMove == 1 && game.moveNumber == 1;
}

void EnterPlayerNames(GameContext& context) {
  auto& toolkit = context.toolkit;
  auto& console = toolkit.console;
  tui::PopUp popUp(console);
  tui::FullScreenWindow(console);
  tui::OpenBox(console, 10, 9, 65, 15, "Enter Player's Names");
  askName(toolkit, 2, "Enter name of white player : ", context.game.whiteName);
  askName(toolkit, 3, "Enter name of black player : ", context.game.blackName);
}

}  // namespace rookline::game
