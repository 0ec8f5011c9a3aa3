#include "node/RemoteNode.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "comm/Configuration.h"
#include "comm/LineCodes.h"
#include "comm/LineWait.h"
#include "comm/ModemControl.h"
#include "comm/ModemResults.h"
#include "game/PanelClocks.h"
#include "node/FacedBoardFrame.h"
#include "node/PieceColours.h"
#include "node/QuitQuestion.h"
#include "node/Station.h"
#include "platform/event/Waiter.h"
#include "platform/pc/Colours.h"
#include "platform/modem/HayesModem.h"
#include "platform/modem/TcpListener.h"
#include "platform/pc/Keys.h"
#include "platform/system/TextWrap.h"
#include "platform/system/EndProgram.h"
#include "tui/ColourPicker.h"
#include "tui/Prompts.h"
#include "tui/Windows.h"

namespace rookline::node {
namespace {

namespace keys = platform::keys;
namespace scan = platform::scan;

// A board is about 1.5 KB and the help text a few; a frame longer than this
// is not kept for F2 to redraw.
constexpr std::size_t kLongestKeptFrame = 64 * 1024;

// What a line of the Message Window holds without wrapping by itself.
constexpr std::size_t kMessageLineWidth = 76;

// Keeps one byte of the frame being drawn, for the redraw after F2.
void KeepFrameByte(Station& station, std::uint8_t byte) {
  auto& kept = station.shownBoardFrame;
  if (!kept) return;
  if (kept->size() == kLongestKeptFrame)
    kept.reset();
  else
    kept->push_back(char(byte));
}

// Started in a role without a configuration file (--answer).
constexpr std::string_view kRemoteOnStartValues =
    "No rookline.cfg here: the start values are in use (F2 changes the colours).";

// The built-in modem's addresses once it takes calls, in lines that fit the
// Message Window; nothing for a real modem or one that does not listen
// (which has said why).
std::vector<std::string> WhereCallsReach(Station& station) {
  const auto* modem =
      dynamic_cast<const platform::HayesModem*>(station.machine.wiring.device(station.config.port));
  if (modem == nullptr || modem->listeningPort() == 0) return {};
  const std::vector<std::string> addresses =
      platform::ReachableAddresses(modem->listeningHost(), modem->listeningPort());
  if (addresses.empty())
    return {"Calls reach this station on port " + std::to_string(modem->listeningPort()) +
            "; this machine has no network address."};
  std::string text = "Calls reach this station at";
  for (std::size_t i = 0; i < addresses.size(); ++i)
    text += (i == 0 ? " " : ", ") + addresses[i];
  text += ".";
  return platform::WrappedLines(text, kMessageLineWidth);
}

comm::ModemControl Modem(Station& station) {
  return comm::ModemControl(station.toolkit, station.line, station.config);
}

void StartRemoteNode(Station& station) {
  auto& console = station.console;
  station.line.readAs(comm::LineReader::RemoteNode);
  auto& toolkit = station.toolkit;
  tui::FullScreenWindow(console);
  console.clearWindow();
  Modem(station).initialiseModem(true);
  tui::FullScreenWindow(console);
  tui::RestoreScreen(console, station.blankScreen);
  console.setTextColour(platform::colour::kRed);
  tui::SelectWindow(console, toolkit.boardWindow);
  console.clearWindow();
  // The Board Window holds the notice until the caller's first board: the
  // modem's replies, which the Message Window shows, would scroll it away.
  if (!station.waitingNotice.empty()) {
    console.writeLineEnd();
    for (const std::string& text : station.waitingNotice) console.writeLine(" " + text);
  }
  station.shownBoardFrame.emplace();
  tui::SelectWindow(console, toolkit.messageWindow);
  console.clearWindow();
  Modem(station).prepareAnswer();
  // The start-up screen that said so is gone: say it where it stays.
  if (!station.port.portOpen()) Modem(station).showPortFailure("");
}

// Started to answer (--answer), once the modem's answer to its command is
// shown: the start values when no configuration file was found, and where a
// friend's station can call.
void SayWhereCallsReach(Station& station) {
  if (station.onStartValues) {
    station.line.echoWhiteColour(comm::EchoTo::Screen);
    station.line.echoLine(kRemoteOnStartValues, comm::EchoTo::Screen);
    station.line.echoBlackColour(comm::EchoTo::Screen);
  }
  for (const std::string& line : WhereCallsReach(station))
    station.line.echoLine(line, comm::EchoTo::Screen);
}

// A frame's bytes in the Board Window, colour codes taking effect.
void DrawFrameBytes(Station& station, std::string_view bytes) {
  for (const char byte : bytes) station.line.echoChar(std::uint8_t(byte), comm::EchoTo::Screen);
}

// A board frame from the Local Node: the Board Window is cleared and every
// byte up to the closing frame code is drawn there; nothing else is served
// meanwhile. A frame that can no longer end, because the carrier has
// fallen and nothing is left to read, is left as it stands, so the station
// never hangs on a dead line. The player's Esc abandons the frame too (a
// peer that opens a frame and sends nothing more must not hold the
// station): the frame stays open for the line, whose loop drops the rest of
// it, and the Esc is left for the loop to answer.
// With a facing chosen (ROOKLINE_BOARD) a board may have to be turned
// over, which is known only once it has all come: the frame is held and
// drawn whole at its end, or as it stands when it is abandoned or too long
// to hold (it is then no board, and the rest is drawn as it comes).
void ReceiveBoardFrame(Station& station) {
  auto& console = station.console;
  auto& toolkit = station.toolkit;
  auto& line = station.line;
  tui::StoreCursor(console, toolkit.messageWindow);
  tui::SelectWindow(console, toolkit.boardWindow);
  console.clearWindow();
  station.shownBoardFrame.emplace();
  bool holding = station.boardFacing != platform::BoardFacing::Turn;
  std::string held;
  bool ended = true;
  for (;;) {
    const comm::LineWait wait =
        comm::WaitForLine(console, station.port, comm::AfterCarrierLoss::ReadWhatCame);
    if (wait == comm::LineWait::Esc) {
      ended = false;
      break;
    }
    if (wait == comm::LineWait::CarrierLost) {
      line.endFrame();  // what came before the hang-up is still drawn
      break;
    }
    const std::optional<comm::LineEvent> event = line.receive();
    if (!event) continue;
    if (event->kind == comm::LineEventKind::FrameClosed) break;
    // Colours are kept with the text, so a redraw shows them again.
    if (event->isColour() || event->shown()) KeepFrameByte(station, event->byte);
    if (holding && (event->isColour() || event->shown())) {
      held.push_back(char(event->byte));
      if (held.size() > kLongestKeptFrame) {
        DrawFrameBytes(station, held);
        holding = false;
      }
    } else if (event->shown()) {
      line.echoChar(event->byte, comm::EchoTo::Screen);
    }
  }
  if (holding) DrawFrameBytes(station, ended ? FaceBoardFrame(held, station.boardFacing) : held);
  tui::SelectWindow(console, toolkit.messageWindow);
  if (!ended) {
    if (console.cursorColumn() != 1) console.writeLineEnd();
    console.writeLine("The board frame was abandoned; the rest of it is not shown.");
  }
}

// The clocks of the board the Board Window shows, counted down here from
// the values its frame carried (nothing more comes on the line for it):
// the side to move's from the moment the frame ended, while its clock runs
// and the call is up.
struct ShownClocks {
  game::FramedClocks clocks;
  platform::TimePoint from{};
  bool ticking = false;
  std::string shownText;  // what the screen shows of the running time

  game::ClockMs left(platform::TimePoint now) const {
    const auto spent = std::chrono::duration_cast<game::ClockMs>(now - from);
    return std::max(game::ClockMs{0}, clocks.of(clocks.toMove) - spent);
  }
  // When the time shown next changes: below the tenth it shows under 10 s,
  // else below the second.
  platform::TimePoint nextChange(platform::TimePoint now) const {
    if (!ticking) return platform::kForever;
    const game::ClockMs shown = left(now);
    if (shown <= game::ClockMs{0}) return now;
    const game::ClockMs step = shown < game::kTenthsBelow ? game::ClockMs{100} : game::ClockMs{1000};
    const platform::TimePoint start = from + (clocks.of(clocks.toMove) - shown);
    return std::max(now, start + shown % step + game::ClockMs{1});
  }
};

// The clocks a frame carries: its lines as shown, colour codes left out.
std::optional<game::FramedClocks> ClocksOfFrame(std::string_view frame) {
  std::vector<std::string> lines(1);
  for (const char byte : frame) {
    if (byte == '\r')
      lines.emplace_back();
    else if (!comm::IsInBandCode(std::uint8_t(byte)))
      lines.back() += byte;
  }
  return game::ReadFramedClocks(lines);
}

// A frame has been drawn whole: its clocks, if it has any, start ticking.
void FollowFrameClocks(Station& station, ShownClocks& shown) {
  shown.ticking = false;
  if (!station.shownBoardFrame) return;
  const std::optional<game::FramedClocks> clocks = ClocksOfFrame(*station.shownBoardFrame);
  if (!clocks) return;
  shown.clocks = *clocks;
  shown.from = station.console.clock().now();
  shown.shownText.clear();
  shown.ticking = clocks->running && clocks->of(clocks->toMove) > game::ClockMs{0};
}

// Shows the side to move's time as it stands now; stops at zero, or when
// the call is gone.
void TickClocks(Station& station, ShownClocks& shown) {
  if (!shown.ticking) return;
  if (station.port.carrierLost() || !station.port.portOpen()) {
    shown.ticking = false;
    return;
  }
  const game::ClockMs left = shown.left(station.console.clock().now());
  std::string text = game::ClockText(left);
  if (text != shown.shownText) {
    game::ShowClockValue(station.console, station.toolkit.boardWindow, shown.clocks.toMove, text);
    shown.shownText = std::move(text);
  }
  if (left <= game::ClockMs{0}) shown.ticking = false;
}

// F2: the colours change here only, and the Board Window is drawn again from
// the frame it shows, in the new colours. The Message Window keeps its
// cursor and its colour.
void ChangeColoursAndRedraw(Station& station) {
  auto& console = station.console;
  auto& toolkit = station.toolkit;
  ChangePieceColours(station);
  if (!station.shownBoardFrame) return;
  const std::uint8_t attribute = console.textAttribute();
  tui::StoreCursor(console, toolkit.messageWindow);
  tui::SelectWindow(console, toolkit.boardWindow);
  console.clearWindow();
  DrawFrameBytes(station, FaceBoardFrame(*station.shownBoardFrame, station.boardFacing));
  tui::SelectWindow(console, toolkit.messageWindow);
  console.setTextAttribute(attribute);
}

// Esc: Yes hangs up and ends the program.
void QuitRemoteNode(Station& station) {
  if (!tui::Verify(station.toolkit, 9, kQuitQuestion, 2)) return;
  tui::FullScreenWindow(station.console);
  Modem(station).shutDownComm();
  throw EndProgram::quitByPlayer();
}

// The command this station's player is typing, as the Local Node collects
// it from the line: a '[' opens it and the next four keys sent make it,
// Backspace taking one back. The Local closes the bracket itself, so a ']'
// typed as the very next key is dropped here, neither shown nor sent.
class TypedCommand {
 public:
  void sent(tui::Console& console, std::uint8_t key) {
    if (!open_) {
      open_ = key == kOpenBracket;
      count_ = 0;
      return;
    }
    if (key == keys::kBackspace)
      count_ = std::max(0, count_ - 1);
    else
      ++count_;
    if (count_ == kCommandLength) {
      open_ = false;
      console.dropNextKeyIf(kCloseBracket);
    }
  }

 private:
  static constexpr int kCommandLength = 4;
  static constexpr std::uint8_t kOpenBracket = comm::CommandOpenerCode;
  static constexpr std::uint8_t kCloseBracket = ']';
  bool open_ = false;
  int count_ = 0;
};

void ServeKey(Station& station, TypedCommand& command) {
  auto& console = station.console;
  std::uint8_t key = console.getKey();
  if (key == keys::kExtended) {
    if (console.getKey() == scan::kF2) ChangeColoursAndRedraw(station);
    key = keys::kEnter;  // every extended key ends a line on both screens
  }
  if (key == keys::kEsc) {
    AskToQuit(station, QuitRemoteNode);  // the Esc itself is neither shown nor sent
    return;
  }
  // Ctrl-X, ¥ and ₧ would open a frame or change colours at the Local Node.
  if (comm::IsInBandCode(key)) return;
  station.line.echoChar(key, comm::EchoTo::ScreenAndLine);
  command.sent(station.console, key);
}

}  // namespace

void RunRemoteNode(Station& station) {
  auto& console = station.console;
  auto& line = station.line;
  StartRemoteNode(station);
  // After an abandoned frame, what is left of it is dropped up to its
  // closing code, so the frames after it land where they belong. A call
  // that falls ends that: the next call starts afresh.
  // A private line is said so once a call, after the line that says
  // CONNECT (the modem may have answered before its rings are read).
  bool privacyDue = false;
  bool startNotesDue = station.startRole == Station::StartRole::RemotePlayer;
  std::string modemWords;  // the line the modem is saying, while startNotesDue
  bool answerEchoed = false;
  TypedCommand typedCommand;
  ShownClocks shownClocks;
  for (;;) {
    bool served = false;
    TickClocks(station, shownClocks);
    // The player hung up on the modem-not-ready screen: the next call is
    // answered as the first was.
    if (station.port.takePlayerHangUp()) Modem(station).prepareAnswer();
    if (line.inFrame() && station.port.carrierLost()) line.endFrame();
    // The line first, one byte a pass.
    if (station.port.bytesWaiting() > 0) {
      served = true;
      const bool skippingFrame = line.inFrame();
      if (const std::optional<comm::LineEvent> event = line.receive()) {
        if (event->kind == comm::LineEventKind::FrameOpened) {
          ReceiveBoardFrame(station);
          FollowFrameClocks(station, shownClocks);
        } else if (event->shown() && !skippingFrame) {
          line.echoChar(event->byte, comm::EchoTo::Screen);
        }
        if (event->result == comm::ModemResult::Connect) privacyDue = station.port.privateLine();
        // The modem's answer to the answer command (its echo, then OK or
        // ERROR) is shown: it is ready, or has said why not.
        if (startNotesDue && event->shown()) {
          if (event->byte == '\n') {
            if (modemWords.find(comm::kAnswerCommand.substr(2)) != std::string::npos) {
              answerEchoed = true;
            } else if (answerEchoed && (modemWords == "OK" || modemWords == "ERROR")) {
              startNotesDue = false;
              SayWhereCallsReach(station);
            }
            modemWords.clear();
          } else if (event->byte != '\r' && modemWords.size() < 16) {
            modemWords.push_back(char(event->byte));
          }
        }
        if (privacyDue && event->byte == '\n') {
          privacyDue = false;
          console.writeLine(comm::kPrivateLineNotice);
        }
      }
    }
    // Then the keyboard, one key a pass.
    if (console.keyWaiting()) {
      served = true;
      ServeKey(station, typedCommand);
    }
    // Nothing came: sleep until a key, a byte or the modem's own timers.
    // Looking at the keyboard services the line too, so bytes may have come
    // into the receive buffer since it was looked at; never sleep on them.
    if (!served && station.port.bytesWaiting() == 0)
      console.waiter().waitUntil(shownClocks.nextChange(console.clock().now()));
  }
}

}  // namespace rookline::node
