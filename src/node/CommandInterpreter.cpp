#include "node/CommandInterpreter.h"

#include <array>
#include <string>
#include <vector>

#include "comm/Configuration.h"
#include "comm/LineOutput.h"
#include "comm/ModemControl.h"
#include "files/Alarm.h"
#include "files/Help.h"
#include "files/SavedGame.h"
#include "files/ScreenCapture.h"
#include "game/BoardDisplay.h"
#include "game/MoveEntry.h"
#include "game/MoveExecution.h"
#include "game/MoveList.h"
#include "game/NewGame.h"
#include "node/Refereeing.h"
#include "node/Station.h"
#include "tui/Prompts.h"
#include "tui/PopUp.h"
#include "tui/Text.h"
#include "tui/Windows.h"

namespace rookline::node {
namespace {

// The configuration dialog on the whole screen; the values entered are
// written to the file and read back, so they are the ones in force. A game
// is under way, so a file that cannot be written or read is reported and
// the station runs on with the values entered (reading back an old file
// would undo them).
void Conf(Station& station) {
  auto& console = station.console;
  const auto directory = station.machine.directory;
  constexpr auto kRunOn = comm::ConfigFailure::TellAndRunOn;
  tui::PopUp popUp(console);
  tui::FullScreenWindow(console);
  if (comm::EditCommConfig(station.toolkit, station.config, directory, kRunOn))
    comm::ReadConfig(station.toolkit, station.config, directory, kRunOn);
}

void Disk(Station& station) {
  files::CaptureScreen(station.filesContext);
}

// The turn passes without a move, and the board turns over with it. When
// Black passes after White has moved, the next entry begins, as after a
// move of Black's: White's next move must not take the place of the one
// White has played (it would vanish from the list and from take-backs).
void Flip(Station& station) {
  if (station.gameClock.refusesMove()) return;
  if (RefereeRefusesPass(station)) return;
  auto& game = station.game;
  if (game.whiteToMove == 0 && game.moveNumber <= game::kLastMoveNumber &&
      game.history[std::size_t(game.moveNumber)].white.played())
    ++game.moveNumber;
  station.gameClock.passed();
  game.whiteToMove = std::uint8_t(1 - game.whiteToMove);
  game::DrawBoard(station.gameContext);
}

void Time(Station& station) {
  files::SetTimer(station.filesContext);
}

void Size(Station& station) {
  station.squareWidth = station.squareWidth == 2 ? 3 : 2;
}

// Quitting is Esc's job; the command only says so.
void Quit(Station& station) {
  auto& line = station.line;
  line.echoLine(" ", comm::EchoTo::ScreenAndCall);
  line.echoLine(comm::WhiteColourText + "Please strike <ESC> if you want to quit." +
                    comm::BlackColourText + "\x07",
                comm::EchoTo::ScreenAndCall);
  line.echoLine(" ", comm::EchoTo::ScreenAndCall);
}

void Dial(Station& station) {
  comm::ModemControl(station.toolkit, station.line, station.config)
      .dialCommand(station.line.call.dialNumber);
}

// Whatever the answer, the game is no longer the one in the save file.
void Over(Station& station) {
  auto& console = station.console;
  auto& toolkit = station.toolkit;
  bool abandoned = false;
  {
    tui::PopUp popUp(console);
    const std::string unsavedMoves =
        files::UnsavedMovesOfSavedGame(station.game, station.keptGame);
    if (tui::Verify(toolkit, 9,
                    unsavedMoves.empty() ? "Abandon the current game" : "Abandon " + unsavedMoves,
                    2)) {
      game::NewGame(station.gameContext);
      station.gameClock.newGame();
      station.line.call.dialNumber.clear();  // a new game forgets the number last dialled
      abandoned = true;
    }
  }
  station.game.forgetSaveFile();
  // Said once the question's box has given the screen back, or the
  // Local's own Message Window would lose it with the box.
  if (abandoned) RefereeNewGame(station);
}

// Only the redraw that follows: the board goes to the other station again.
void Show(Station&) {}

void List(Station& station) {
  game::ListMoves(station.gameContext);
}

void Help(Station& station) {
  files::ShowHelpFile(station.filesContext);
}

void Back(Station& station) {
  const game::GameState& game = station.game;
  if (game.moveNumber != 1 || game.whiteToMove != 1) station.gameClock.takingBack();
  game::TakeBack(station.gameContext, RefereeBoardBeforeLastHalfMove(station));
}

// What the clocks have to say of a save or a load.
void SayClockNote(Station& station) {
  const std::string note = station.gameClock.takeNote();
  if (!note.empty()) game::Announce(station.gameContext, note);
}

void Save(Station& station) {
  files::SaveGame(station.filesContext);
  SayClockNote(station);
}

void Load(Station& station) {
  if (files::LoadGame(station.filesContext)) RefereeNewGame(station);
  SayClockNote(station);
}

struct Keyword {
  std::string_view text;
  void (*run)(Station&);
  bool redraw;  // DrawBoard after the action
};

// Compared in this order; the first equal keyword runs.
constexpr std::array<Keyword, 14> kKeywords = {{
    {"CONF", Conf, false},
    {"DISK", Disk, false},
    {"FLIP", Flip, false},  // Flip redraws by itself when the turn passes
    {"TIME", Time, false},
    {"SIZE", Size, true},
    {"QUIT", Quit, false},
    {"DIAL", Dial, false},
    {"OVER", Over, true},
    {"SHOW", Show, true},
    {"LIST", List, false},
    {"HELP", Help, false},
    {"BACK", Back, false},  // TakeBack redraws by itself
    {"SAVE", Save, false},
    {"LOAD", Load, false},  // LoadGame redraws by itself after a load
}};

bool MovesOtherSidesPiece(const game::GameState& game, const game::Move& move) {
  if (!game::OnBoard(move.fromFile, move.fromRank)) return false;
  const game::Square& from = game.at(move.fromFile, move.fromRank);
  return game::IsPieceGlyph(from.glyph) && from.side != game.whiteToMove;
}

void MakeMove(Station& station, std::string_view text) {
  auto& context = station.gameContext;
  // A move after a flag fell is no move, whatever it is.
  if (station.gameClock.refusesMove()) return;
  const game::Move move = game::ParseMove(text);
  std::string message = game::ValidateMove(station.game, move, station.game.whiteToMove);
  // The referee, when it judges the game, says of a piece of the side not
  // to move whose it is, where ownership alone says "It is not your turn."
  // (or, onto one of that side's pieces, "You cannot capture your own piece.").
  if (message.empty() || MovesOtherSidesPiece(station.game, move)) {
    std::string refereeSays = RefereeRefusal(station, move);
    if (!refereeSays.empty()) message = std::move(refereeSays);
  }
  if (!message.empty()) {
    game::Announce(context, message);
    return;
  }
  if (game::NamesDue(station.game)) game::EnterPlayerNames(context);
  const std::optional<game::ChessMove> ruled = RefereeRuledMove(station, move);
  if (!(ruled ? game::ExecuteMove(context, *ruled) : game::ExecuteMove(context, move))) return;
  const std::vector<std::string> said = RefereeAfterMove(station, move);
  station.gameClock.moved();
  game::DrawBoard(context);
  for (const std::string& text : said) game::Announce(context, text);
}

}  // namespace

void InterpretCommand(Station& station, std::string_view text) {
  station.lastCommand = tui::UpperText(text.substr(0, tui::kMaxText));
  for (const Keyword& keyword : kKeywords) {
    if (text != keyword.text) continue;
    keyword.run(station);
    if (keyword.redraw) game::DrawBoard(station.gameContext);
    return;
  }
  MakeMove(station, text);
}

}  // namespace rookline::node
