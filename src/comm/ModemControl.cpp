/*
 * Drives the modem by sending fixed command strings through the line and pausing, without reading
 * a reply. Both start-up and a dial on a closed port open the port first and then reset the modem;
 * the dial window ends by handing its number to the dial string. An escape goes ahead of the
 * reset, dial and answer commands, because a modem still in a call would pass them to the other
 * station as data. Call state and port are taken down together.
 */
#include "comm/ModemControl.h"

#include <algorithm>

#include "tui/PopUp.h"
#include "platform/pc/Keys.h"
#include "tui/Keyboard.h"
#include "tui/Prompts.h"
#include "tui/Text.h"
#include "tui/Windows.h"

namespace rookline::comm {
namespace {

using platform::Milliseconds;

// Serves both as the width of the dial window's field and as the limit that keeps an added dash
// from making a number too long for it.
constexpr std::size_t kDialNumberLength = 14;

// The modem needs quiet on the line around "+++" (its guard time) and time
// to act on each command; the program never waits for the modem's answer.
constexpr Milliseconds kBeforeEscape{500};
constexpr Milliseconds kAfterEscape{1000};
constexpr Milliseconds kAfterCommand{1000};

std::string_view TrueFalse(bool value) {
  return value ? "TRUE" : "FALSE";
}

}  // namespace

std::string ConfigureCommand(bool modemSound) {
  // V1 asks for results in words, the form ModemResultReader matches. S0=0 turns automatic
  // answering off, so prepareAnswer has to come after this command, not before it.
  return std::string("AT ") + (modemSound ? "L0" : "M") + " S0=0 S7=30 V1 X4";
}

std::string DashedDialNumber(std::string_view number) {
  std::string dashed(number);
  const bool digitsOnly =
      std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
  // An empty number also counts as digits only, so the lower bound matters: inserting at 3 throws
  // on fewer than three characters, and 911 would become "911-". At the upper end 13 digits grow
  // to 14 and still fit.
  if (digitsOnly && dashed.size() >= 4 && dashed.size() < kDialNumberLength)
    dashed.insert(3, 1, '-');
  return dashed;
}

void ModemControl::initialiseModem(bool show) {
  tui::Console& console = toolkit_.console;
  if (show) {
    console.writeLineEnd();
    console.writeLine("Initializing modem : ");
    console.writeLineEnd();
    console.writeText("Comm port      : ");
    console.writeNumber(config_.port);
    console.writeLineEnd();
    console.writeText("Baud rate      : ");
    console.writeNumber(config_.baud);
    console.writeLineEnd();
    console.writeText("Local echo     : ");
    console.writeLine(TrueFalse(config_.localEcho));
    console.writeLine("Framing        : N,8,1");
    console.writeText("Dialing Prefix : ");
    console.writeLine(tui::UpperText(config_.dialPrefix));
    console.writeText("Modem sound    : ");
    console.writeLine(TrueFalse(config_.modemSound));
    console.writeLineEnd();
  }
  if (!line_.port().openPort(config_.port, config_.baud, 'N', 8, 1)) {
    console.writeLine(portFailureText());
    // The port is already closed here; this call is made for the call state, which must not stay
    // up without a port.
    goOffline();
    // No port answered: the commands would go nowhere, so neither they nor
    // their pauses are worth the player's time.
    return;
  }
  resetModem();
}

std::string ModemControl::portFailureText() const {
  return "Unable to open comm port #" + std::to_string(config_.port) + ": " +
         line_.port().openFailure();
}

void ModemControl::showPortFailure(std::string_view before) {
  line_.echoWhiteColour(EchoTo::Screen);
  toolkit_.console.writeLine(std::string(before) + portFailureText());
  line_.echoBlackColour(EchoTo::Screen);
}

void ModemControl::resetModem() {
  tui::Console& console = toolkit_.console;
  escapeToCommandMode();
  line_.port().sendString(std::string(kResetCommand) + '\r');
  console.pauseMs(kAfterCommand);
  line_.port().sendString(ConfigureCommand(config_.modemSound) + '\r');
  console.pauseMs(kAfterCommand);
}

void ModemControl::escapeToCommandMode() {
  tui::Console& console = toolkit_.console;
  console.pauseMs(kBeforeEscape);
  for (int i = 0; i < 3; ++i) line_.port().sendByte('+');
  console.pauseMs(kAfterEscape);
}

void ModemControl::dial(std::string_view number) {
  // Comes before the escape so that the call counts as dialling through its pauses, and so that a
  // half-read result line is dropped before the modem can answer this dial.
  line_.dialStarted();
  escapeToCommandMode();
  // With method T, prefix 9 and number 555-1234 the modem receives "ATDT 9 555-1234" and a
  // carriage return. Each echoText piece is cut at 80 characters.
  line_.echoText(std::string("ATD") + config_.dialMethod, EchoTo::Line);
  line_.echoText(" ", EchoTo::Line);
  if (!config_.dialPrefix.empty()) line_.echoText(config_.dialPrefix + " ", EchoTo::Line);
  line_.echoLine(number, EchoTo::Line);
}

void ModemControl::dialWindow(std::string& dialNumber, DialEntry entry) {
  tui::Console& console = toolkit_.console;
  line_.echoText(WhiteColourText, EchoTo::ScreenAndCall);
  tui::ScreenHeading(toolkit_, "Rookline - Dial Remote System");
  tui::CentreLine(console, 25, "<ESC> to abort");
  line_.echoText(BlackColourText, EchoTo::ScreenAndCall);
  tui::WriteAt(console, 5, 5, "Number : ");
  line_.echoText(WhiteColourText, EchoTo::ScreenAndCall);
  // The last number is offered again: Enter dials it, typing replaces it.
  std::uint8_t key = platform::keys::kEnter;
  // For DialEntry::Given the key stays Enter, so the Esc test below lets the number through.
  if (entry == DialEntry::Typed)
    key = tui::EditLine(toolkit_, dialNumber, int(kDialNumberLength), console.cursorColumn(),
                        console.cursorRow(), tui::OfferedText::ReplaceWhenTyping);
  else
    console.writeText(dialNumber);
  line_.echoText(BlackColourText, EchoTo::ScreenAndCall);
  if (key == platform::keys::kEsc || dialNumber.empty()) return;
  // The dashed form goes back into the caller's string and is what the next window offers. Dashing
  // it again changes nothing, since a number with a dash is no longer digits only.
  dialNumber = DashedDialNumber(dialNumber);
  console.clearWindow();
  console.writeText("Dialing : ");
  console.writeText(dialNumber);
  dial(dialNumber);
}

void ModemControl::dialCommand(std::string& dialNumber, DialEntry entry) {
  tui::Console& console = toolkit_.console;
  if (!line_.port().portOpen()) {
    if (!line_.port().openPort(config_.port, config_.baud, 'N', 8, 1)) {
      showPortFailure("Cannot dial. ");
      return;
    }
    resetModem();
  }
  // Made only after the port is open, so a port failure is written in the window the player was
  // already using.
  tui::PopUp popUp(console);
  tui::FullScreenWindow(console);
  dialWindow(dialNumber, entry);
}

void ModemControl::prepareAnswer() {
  line_.echoChar(WhiteColourCode, EchoTo::Screen);
  escapeToCommandMode();
  // ScreenAndLine sends without a call being up, where ScreenAndCall would keep the command from
  // the modem. The colour codes around it go to the screen alone, so they do not get mixed into
  // the command.
  line_.echoLine(kAnswerCommand, EchoTo::ScreenAndLine);
  line_.echoChar(BlackColourCode, EchoTo::Screen);
}

void ModemControl::goOffline() {
  line_.call.wentOffline();
  line_.port().closePort();
}

void ModemControl::shutDownComm() {
  tui::Console& console = toolkit_.console;
  console.clearWindow();
  console.writeLineEnd();
  console.writeText("Closing communications port...");
  // The port is closed, opened afresh for the escape, reset and set-up, then closed for good. If
  // it does not reopen, initialiseModem shows the reason and the last goOffline finds nothing to
  // close.
  goOffline();
  initialiseModem(false);
  goOffline();
  for (int i = 0; i < 3; ++i) console.writeLineEnd();
}

}  // namespace rookline::comm
