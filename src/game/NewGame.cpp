/*
 * Resets a game record to the opening position and, as a separate step, has the players' names
 * typed into it. StartGame works on the record alone, and NewGame supplies it with the toolkit's
 * date. NamesDue looks at the turn and move number, not at the names, so it stays true after they
 * are entered.
 */
#include "game/NewGame.h"

#include "game/ChessPosition.h"

#include "tui/Keyboard.h"
#include "tui/PopUp.h"
#include "tui/Prompts.h"
#include "tui/Windows.h"

namespace rookline::game {
namespace {

void askName(tui::Toolkit& toolkit, int row, std::string_view prompt, std::string& name) {
  auto& console = toolkit.console;
  console.brightOff();
  tui::WriteAt(console, row, 3, prompt);
  console.brightOn();
  // The field starts at the cursor, so the prompt must be written first.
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
  // Leftover half-moves would count as touched squares and cost the referee castling rights.
  game.history.fill(MoveRecord{});
  game.startDate = std::string(dateText.substr(0, kMaxDateLength));
  game.lastMoveDate.clear();
  game.board = BoardOfPlacement(ChessPosition::start().placement());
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
