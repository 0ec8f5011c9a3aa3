#pragma once
// One station: every piece of state the program keeps, wired together. Two
// stations fit in one process; nothing lives in globals. What the station
// runs on (screen, keys, clock, speaker, serial wiring, directory) is a
// Machine handed in, so tests run it headless on a fake clock.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "comm/CommConfig.h"
#include "comm/LineOutput.h"
#include "comm/ModemNotReadyScreen.h"
#include "comm/SerialPort.h"
#include "files/FilesContext.h"
#include "game/GameContext.h"
#include "game/GameState.h"
#include "game/Referee.h"
#include "node/GameClock.h"
#include "platform/event/Time.h"
#include "platform/pc/KeyBuffer.h"
#include "platform/pc/Speaker.h"
#include "platform/pc/VideoMemory.h"
#include "platform/serial/SerialDevice.h"
#include "platform/terminal/DisplayChoices.h"
#include "platform/terminal/TerminalSignals.h"
#include "tui/Console.h"
#include "tui/Menus.h"
#include "tui/Toolkit.h"

namespace rookline::platform {
class Clock;
class Waiter;
}  // namespace rookline::platform

namespace rookline::node {

struct Machine {
  platform::VideoMemory& video;
  platform::KeyBuffer& keys;
  platform::Waiter& waiter;
  const platform::Clock& clock;
  platform::Speaker& speaker;
  platform::SerialWiring& wiring;
  std::filesystem::path directory;  // where the station's files live
  // Where the installed help file is, shown when `directory` has none;
  // empty for none.
  std::filesystem::path helpFileFolder = {};
};

class Station {
 public:
  explicit Station(Machine machine);

  // Start-up to the end of the program; returns the exit code. A game with
  // unsaved moves is on disk as it is played (keepGameOnDisk); when the run
  // ends any other way than by the player's quit (a signal, a lost
  // terminal, an internal error), its recovery file (RECOVER.RL, or the
  // next free recovery name) is written once more and endMessage says so.
  // The player's quit lets the file go.
  int run();

  // Brings the game's recovery file in line with the game, after anything
  // that may have changed it (a half-move, a take-back, a load, a new
  // game): see files::KeepOnDisk.
  void keepGameOnDisk();

  Machine machine;
  tui::Console console;
  tui::Toolkit toolkit;
  comm::CommConfig config;
  comm::ModemNotReadyScreen modemNotReady{toolkit};
  comm::SerialPort port;
  comm::LineOutput line;
  game::GameState game;
  std::int16_t squareWidth = 3;
  bool boardShown = false;  // the Board Window shows the board, not a list
  // Which side this station's board shows at the bottom (ROOKLINE_BOARD).
  platform::BoardFacing boardFacing = platform::BoardFacing::Turn;
  // The rules of chess for the game, when the Local Player asked for them
  // (ROOKLINE_REFEREE=on, --referee); off, the referee is never consulted.
  bool refereeOn = false;
  game::GameContext gameContext{toolkit, line, game, squareWidth, boardShown, boardFacing, refereeOn};
  files::AlarmState alarm;  // the TIME command's alarm; none at start-up
  files::KeptGame keptGame;  // the game as a saved file last held it
  files::RecoveryOnDisk recoveryOnDisk;  // where the game with unsaved moves is on disk
  files::FilesContext filesContext{gameContext, machine.directory, machine.helpFileFolder, alarm,
                                   keptGame};

  // The blank screen kept at start-up, which both node loops begin from
  // (the modem's start-up messages are drawn over it first).
  tui::ScreenImage blankScreen{};
  // The main menu and the temporary baud-rate menu, each drawn once.
  tui::MenuRecord mainMenu;
  tui::MenuRecord baudMenu;
  // Why the run ended, when it ended on a failure, and where a game with
  // unsaved moves was kept; one or more lines the program prints after the
  // terminal is restored. Empty for a normal end.
  std::string endMessage;

  // A guest's station (--guest): no configuration file is read or written,
  // since every guest shares the account; the start values serve and F2's
  // colours last for the run.
  bool settingsFile = true;
  // Shown in the Board Window once a Remote Player started in its role has
  // set its modem to answer, until the caller's first board: who is
  // waiting, and for whom. One line each.
  std::vector<std::string> waitingNotice;
  game::Referee referee;
  // The chess clocks, when the Local Player asked for them (--clock,
  // ROOKLINE_CLOCK); without, the game and the line are as they always were.
  GameClock gameClock{*this};

  // The Remote Node: the bytes of the board frame its Board Window shows,
  // colour codes included, so F2 can draw it again in the new colours;
  // none before the first frame or after one too long to keep.
  std::optional<std::string> shownBoardFrame = std::string();

  // How the run starts: from the menu (the default), or, past the title
  // and the menu, as the Local Player dialling `callNumber` (--call) or as
  // the Remote Player (--answer).
  enum class StartRole { Menu, LocalPlayer, RemotePlayer };
  StartRole startRole = StartRole::Menu;
  std::string callNumber;
  // Started in a role without a configuration file: the start values are in
  // use, and the node loop says so once it is up.
  bool onStartValues = false;
  // A call to the robot turns the referee on (unless the player said
  // ROOKLINE_REFEREE=off); the program sets it, off for a bare station.
  bool robotCallTurnsRefereeOn = false;

  // The command that reached the interpreter last, upper-cased; F3 repeats it.
  std::string lastCommand;

  // What the program keeps if it fails on its way (a crash, an abort in
  // it) while the game holds unsaved moves: the recovery file an ending in
  // order would write, and the notes that say so; none when there is
  // nothing to lose.
  std::optional<platform::FileToKeep> recoveryOnFailure() const;

 private:
  void keepUnsavedGame();
};

}  // namespace rookline::node
