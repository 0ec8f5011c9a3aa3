#include "node/LocalNode.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

#include "comm/Configuration.h"
#include "comm/LineCodes.h"
#include "comm/LineOutput.h"
#include "comm/LineWait.h"
#include "comm/ModemControl.h"
#include "files/Alarm.h"
#include "files/SavedGame.h"
#include "game/BoardDisplay.h"
#include "node/CommandInterpreter.h"
#include "node/PieceColours.h"
#include "node/QuitQuestion.h"
#include "node/Refereeing.h"
#include "node/Station.h"
#include "platform/event/Waiter.h"
#include "platform/pc/Colours.h"
#include "platform/pc/Keys.h"
#include "platform/system/EndProgram.h"
#include "robot/RobotNumber.h"
#include "tui/ColourPicker.h"
#include "tui/Prompts.h"
#include "tui/Text.h"
#include "tui/Windows.h"

namespace rookline::node {
namespace {

namespace colour = platform::colour;
namespace keys = platform::keys;
namespace scan = platform::scan;

constexpr std::uint8_t kOpenBracket = comm::CommandOpenerCode;
constexpr std::uint8_t kCloseBracket = ']';

// Where an idle loop wakes by itself: with an alarm set, when the local time
// of day reaches its next whole second, to look at the alarm again
// (hundredths round down, so the moment is never before the second turns);
// with none, never, since nothing on the screen changes until a key or a
// byte comes.
platform::TimePoint NextIdleWake(const files::AlarmState& alarm, const platform::Clock& clock) {
  if (alarm.alarmTime == files::kNoAlarm) return platform::kForever;
  const int hundredths = clock.localNow().hundredths;
  return clock.now() + std::chrono::milliseconds(1000 - 10 * hundredths);
}

// F2: the new colours also redraw the board (the other station keeps its own).
void ChangeColoursAndRedraw(Station& station) {
  ChangePieceColours(station);
  game::DrawBoard(station.gameContext);
}

// F3: the last command again, shown as a typed command looks.
void RepeatLastCommand(Station& station) {
  if (station.lastCommand.empty()) return;
  auto& line = station.line;
  line.echoChar(kOpenBracket, comm::EchoTo::ScreenAndCall);
  line.echoWhiteColour(comm::EchoTo::ScreenAndCall);
  line.echoText(station.lastCommand, comm::EchoTo::ScreenAndCall);
  line.echoBlackColour(comm::EchoTo::ScreenAndCall);
  line.echoLine("]", comm::EchoTo::ScreenAndCall);
  // A copy: the interpreter stores the command it runs over LastCommand.
  const std::string command = station.lastCommand;
  station.gameClock.commandOpened(CommandSource::Keyboard);
  InterpretCommand(station, command);
  station.keepGameOnDisk();
}

// A robot called: the referee comes on for its game, unless the player said
// ROOKLINE_REFEREE=off (the robot follows the game by its legal moves).
void RefereeForRobot(Station& station) {
  if (station.refereeOn || !station.robotCallTurnsRefereeOn) return;
  if (!robot::IsRobotNumber(station.line.call.dialNumber)) return;
  station.refereeOn = true;
  RefereeFollowsAfresh(station);
}

// Online follows the call (see LineOutput): a call that falls takes the
// station offline, since what it sent afterwards would reach the modem in
// command mode, whose echo would come back as the other player's typing.
// When the call comes up the board is drawn and so sent to the other
// station, which shows the game at once; when it falls, the board is drawn
// again if it is what the Board Window shows (a move list stays), so that
// its status panel says so.
void FollowCall(Station& station, bool& wasOnline) {
  station.line.followCarrier();
  const bool online = station.line.call.online();
  if (online == wasOnline) return;
  wasOnline = online;
  station.gameClock.callChanged(online);
  if (online && station.port.privateLine()) {
    auto& console = station.console;
    if (console.cursorColumn() != 1) console.writeLineEnd();
    console.writeLine(comm::kPrivateLineNotice);
  }
  if (online) RefereeForRobot(station);
  if (online || station.boardShown) game::DrawBoard(station.gameContext);
  if (online) RefereeGreetsCall(station);
}

// The other station's commands have opened dialog after dialog here, and
// the player has escaped from them: the line waits (its bytes stay in the
// receive buffer, as while any dialog is up) until the player says, so a
// far end that sends command after command cannot keep the player from
// the quit question. Esc asks it, as Esc in the loop does; any other key
// lets the other station's commands through again.
void HoldTheLineForThePlayer(Station& station) {
  auto& console = station.console;
  if (console.cursorColumn() != 1) console.writeLineEnd();
  station.line.echoLine(kLineHeldNotice, comm::EchoTo::Screen);
  const std::uint8_t key = console.getKey();
  if (key == keys::kExtended) {
    console.getKey();  // the scan code: the whole key answers
    return;
  }
  if (key != keys::kEsc) return;
  AskToQuit(station, QuitProgram);
  station.line.echoBlackColour(comm::EchoTo::ScreenAndCall);
}

// Started in a role without a configuration file (--call).
constexpr std::string_view kLocalOnStartValues =
    "No rookline.cfg here: the start values are in use ([conf], F2 change them).";

void TellStartValues(Station& station) {
  if (station.console.cursorColumn() != 1) station.console.writeLineEnd();
  station.line.echoWhiteColour(comm::EchoTo::Screen);
  station.line.echoLine(kLocalOnStartValues, comm::EchoTo::Screen);
  station.line.echoBlackColour(comm::EchoTo::Screen);
}

// Returns whether the start values are yet to be told: with a number to
// dial, once the dial has ended, since the modem's lines (its echo, the
// result) would push a line said before them out of the Message Window.
bool StartLocalNode(Station& station) {
  auto& console = station.console;
  station.line.readAs(comm::LineReader::LocalNode);
  auto& toolkit = station.toolkit;
  tui::FullScreenWindow(console);
  console.clearWindow();
  comm::ModemControl(toolkit, station.line, station.config).initialiseModem(true);
  tui::RestoreScreen(console, station.blankScreen);
  console.setTextColour(colour::kCyan);
  tui::SelectWindow(console, toolkit.boardWindow);
  tui::SelectWindow(console, toolkit.messageWindow);
  console.clearWindow();
  station.line.echoBlackColour(comm::EchoTo::ScreenAndCall);
  station.gameClock.newGame();
  game::DrawBoard(station.gameContext);
  // The start-up screen that said so is gone: say it where it stays.
  if (!station.port.portOpen())
    comm::ModemControl(toolkit, station.line, station.config).showPortFailure("");
  RefereeNewGame(station);
  if (station.callNumber.empty()) {
    if (station.onStartValues) TellStartValues(station);
    return false;
  }
  // --call: the number is dialled at once, as [dial] dials a number typed.
  station.line.call.dialNumber = comm::DashedDialNumber(station.callNumber);
  comm::ModemControl(toolkit, station.line, station.config)
      .dialCommand(station.line.call.dialNumber, comm::ModemControl::DialEntry::Given);
  return station.onStartValues;
}

}  // namespace

bool CollectCommand(Station& station, std::string& command, CommandSource source) {
  auto& console = station.console;
  auto& line = station.line;
  line.echoWhiteColour(comm::EchoTo::ScreenAndCall);
  command.clear();
  while (command.size() < 4) {
    std::uint8_t byte = 0;
    if (source == CommandSource::Keyboard) {
      byte = console.getKey();
      if (comm::IsInBandCode(byte)) continue;  // Ctrl-X, ¥ and ₧ are no part of a command
      if (byte == keys::kEsc) {
        // The player abandons the command: its line is closed on both
        // screens and the next '[' starts a new one.
        line.echoBlackColour(comm::EchoTo::ScreenAndCall);
        line.echoChar(keys::kEnter, comm::EchoTo::ScreenAndCall);
        command.clear();
        return false;
      }
      line.echoChar(byte, comm::EchoTo::ScreenAndCall);
    } else {
      // Only the other player can finish a command begun on the line; once
      // the line is lost nobody can (what follows is the modem's own
      // NO CARRIER), so the command is dropped. So it is when this
      // station's player presses Esc: a peer that sends '[' and nothing
      // more must not hold the station. The Esc stays for the loop, which
      // asks its question.
      const comm::LineWait wait =
          comm::WaitForLine(console, station.port, comm::AfterCarrierLoss::StopAtOnce);
      if (wait != comm::LineWait::Byte) {
        line.echoBlackColour(comm::EchoTo::Screen);
        line.echoChar(keys::kEnter, comm::EchoTo::Screen);
        if (wait == comm::LineWait::Esc)
          line.echoLine("The other station's command was abandoned.", comm::EchoTo::Screen);
        command.clear();
        return false;
      }
      const std::optional<comm::LineEvent> event = line.receive();
      // A colour code has taken effect; a stray frame code is no part of a
      // command either: F3 would send it back, where it would open a frame.
      if (!event || !(event->shown() || event->kind == comm::LineEventKind::CommandOpened))
        continue;
      byte = event->byte;
      line.echoChar(byte, comm::EchoTo::Screen);
    }
    if (byte == keys::kBackspace) {
      if (!command.empty()) command.pop_back();
    } else {
      command.push_back(char(byte));
    }
  }
  line.echoBlackColour(comm::EchoTo::ScreenAndCall);
  line.echoLine("]", comm::EchoTo::ScreenAndCall);
  // The bracket closes by itself; one the player types anyway is no chat
  // and no part of a name the command asks for.
  if (source == CommandSource::Keyboard) console.dropNextKeyIf(kCloseBracket);
  command = tui::UpperText(command);
  return true;
}

void QuitProgram(Station& station) {
  auto& console = station.console;
  const std::string& saveFile = station.game.saveFileName;
  // A game with moves no saved file holds is lost with the quit: the
  // player is asked first, as for a game in a save file. A saved game its
  // file holds whole loses nothing, and the question does not say it would:
  // it is the quit question the Remote Player is asked.
  const bool unsaved = files::HoldsUnsavedMoves(station.game, station.keptGame);
  if (!saveFile.empty() || unsaved) {
    const std::string unsavedMoves = files::UnsavedMovesOfSavedGame(station.game, station.keptGame);
    const std::string question =
        saveFile.empty()        ? std::string("Are you sure you wish to abandon the unsaved game")
        : unsavedMoves.empty()  ? std::string(kQuitQuestion)
                                : "Are you sure you wish to abandon " + unsavedMoves;
    if (!tui::Verify(station.toolkit, 9, question, 2)) return;
  }
  tui::FullScreenWindow(console);
  console.setTextColour(colour::kWhite);
  console.setBackground(colour::kBlack);
  comm::ModemControl(station.toolkit, station.line, station.config).shutDownComm();
  throw EndProgram::quitByPlayer();
}

void RunLocalNode(Station& station) {
  auto& console = station.console;
  auto& line = station.line;
  bool startValuesUntold = StartLocalNode(station);

  std::uint8_t lastByte = ' ';
  CommandSource source = CommandSource::Keyboard;
  std::string command;
  bool wasOnline = line.call.online();
  // The other station's commands that opened a dialog the player answered,
  // since the player's last key here.
  int lineDialogsInARow = 0;
  for (;;) {
    // The player hung up on the modem-not-ready screen: the game goes on
    // here, off line, until [dial] places a call again.
    if (station.port.takePlayerHangUp()) line.call.hungUp();
    FollowCall(station, wasOnline);
    files::CheckAlarm(station.filesContext);
    station.gameClock.tick();

    bool handled = false;
    bool opensCommand = false;
    if (console.keyWaiting()) {
      handled = true;
      lineDialogsInARow = 0;
      source = CommandSource::Keyboard;
      lastByte = console.getKey();
      if (lastByte == keys::kExtended) {
        const std::uint8_t scanCode = console.getKey();
        if (scanCode == scan::kF2) ChangeColoursAndRedraw(station);
        if (scanCode == scan::kF3) RepeatLastCommand(station);
        lastByte = keys::kEnter;  // every extended key ends with a line end
      }
      if (lastByte == keys::kEsc) {
        // The Esc is neither shown nor sent. A player who stays finds the
        // black-piece colour on both screens.
        AskToQuit(station, QuitProgram);
        line.echoBlackColour(comm::EchoTo::ScreenAndCall);
      } else if (!comm::IsInBandCode(lastByte))  // Ctrl-X, ¥ and ₧ would act on the other station
        line.echoChar(lastByte, comm::EchoTo::ScreenAndCall);
      opensCommand = lastByte == kOpenBracket;
    }

    // A '[' just typed opens its command before the line is looked at, so a
    // byte arriving in the same pass cannot take its place.
    if (!opensCommand) {
      if (const std::optional<comm::LineEvent> event = line.receive()) {
        // A colour code counts as nothing received: it has taken effect.
        // A frame code means nothing here and shows as its glyph.
        if (!event->isColour()) {
          handled = true;
          source = CommandSource::Line;
          lastByte = event->byte;
          line.echoChar(lastByte, comm::EchoTo::Screen);  // shown, never sent back
          // Only the other station's '[' opens a command: one from the
          // station's own modem (the echo of a dialled [::1]:6464) is text.
          opensCommand = event->kind == comm::LineEventKind::CommandOpened;
        }
      }
    }

    if (opensCommand) {
      lastByte = ' ';
      // A move's time runs to its first byte, the bracket.
      station.gameClock.commandOpened(source);
      if (CollectCommand(station, command, source)) {
        const std::uint64_t keysBefore = console.keysRead();
        const std::uint64_t escapesBefore = console.escapesRead();
        InterpretCommand(station, command);
        // What the command sent (a move's new board) leaves before the
        // game is kept on disk: the other player does not wait for the
        // disk's flushes, and nothing more is taken in until it is kept.
        console.waiter().pump();
        station.keepGameOnDisk();
        // Esc in a dialog of the other station's command answers it as
        // always; from the second such dialog in a row, the line then waits
        // for the player (one [over] still asks its question alone).
        if (source == CommandSource::Line && console.keysRead() != keysBefore &&
            ++lineDialogsInARow >= 2 && console.escapesRead() != escapesBefore) {
          lineDialogsInARow = 0;
          HoldTheLineForThePlayer(station);
        }
      }
      continue;
    }

    // Nothing came in this pass (a colour code counts: the byte after it may
    // be waiting): sleep until something does, the alarm's second comes or
    // the running clock's time shown changes.
    if (!handled && !console.keyWaiting() && line.port().bytesWaiting() == 0) {
      if (startValuesUntold && !line.call.dialling()) {
        TellStartValues(station);
        startValuesUntold = false;
        continue;
      }
      console.waiter().waitUntil(
          std::min(NextIdleWake(station.alarm, console.clock()), station.gameClock.nextWake()));
    }
  }
}

}  // namespace rookline::node
