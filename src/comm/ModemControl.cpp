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
  return std::string("AT ") + (modemSound ? "L0" : "M") + " S0=0 S7=30 V1 X4";
}

std::string DashedDialNumber(std::string_view number) {
  std::string dashed(number);
  const bool digitsOnly =
      std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digitsOnly && dashed.size() >= 4 && dashed.size() < kDialNumberLength)
    dashed.insert(3, 1, '-');
  return dashed;
}

void ModemControl::InitialiseModem(bool show) {
  tui::Console& console = toolkit_.console;
  if (show) {
    console.WriteLineEnd();
    console.WriteLine("Initializing modem : ");
    console.WriteLineEnd();
    console.WriteText("Comm port      : ");
    console.WriteNumber(config_.port);
    console.WriteLineEnd();
    console.WriteText("Baud rate      : ");
    console.WriteNumber(config_.baud);
    console.WriteLineEnd();
    console.WriteText("Local echo     : ");
    console.WriteLine(TrueFalse(config_.localEcho));
    console.WriteLine("Framing        : N,8,1");
    console.WriteText("Dialing Prefix : ");
    console.WriteLine(tui::UpperText(config_.dialPrefix));
    console.WriteText("Modem sound    : ");
    console.WriteLine(TrueFalse(config_.modemSound));
    console.WriteLineEnd();
  }
  if (!line_.port().OpenPort(config_.port, config_.baud, 'N', 8, 1)) {
    console.WriteLine(PortFailureText());
    GoOffline();
    // No port answered: the commands would go nowhere, so neither they nor
    // their pauses are worth the player's time.
    return;
  }
  ResetModem();
}

std::string ModemControl::PortFailureText() const {
  return "Unable to open comm port #" + std::to_string(config_.port) + ": " +
         line_.port().OpenFailure();
}

void ModemControl::ShowPortFailure(std::string_view before) {
  line_.EchoWhiteColour(EchoTo::Screen);
  toolkit_.console.WriteLine(std::string(before) + PortFailureText());
  line_.EchoBlackColour(EchoTo::Screen);
}

void ModemControl::ResetModem() {
  tui::Console& console = toolkit_.console;
  EscapeToCommandMode();
  line_.port().SendString(std::string(kResetCommand) + '\r');
  console.PauseMs(kAfterCommand);
  line_.port().SendString(ConfigureCommand(config_.modemSound) + '\r');
  console.PauseMs(kAfterCommand);
}

void ModemControl::EscapeToCommandMode() {
  tui::Console& console = toolkit_.console;
  console.PauseMs(kBeforeEscape);
  for (int i = 0; i < 3; ++i) line_.port().SendByte('+');
  console.PauseMs(kAfterEscape);
}

void ModemControl::Dial(std::string_view number) {
  line_.DialStarted();
  EscapeToCommandMode();
  line_.EchoText(std::string("ATD") + config_.dialMethod, EchoTo::Line);
  line_.EchoText(" ", EchoTo::Line);
  if (!config_.dialPrefix.empty()) line_.EchoText(config_.dialPrefix + " ", EchoTo::Line);
  line_.EchoLine(number, EchoTo::Line);
}

void ModemControl::DialWindow(std::string& dialNumber) {
  tui::Console& console = toolkit_.console;
  line_.EchoText(WhiteColourText, EchoTo::ScreenAndCall);
  tui::ScreenHeading(toolkit_, "Rookline - Dial Remote System");
  tui::CentreLine(console, 25, "<ESC> to abort");
  line_.EchoText(BlackColourText, EchoTo::ScreenAndCall);
  tui::WriteAt(console, 5, 5, "Number : ");
  line_.EchoText(WhiteColourText, EchoTo::ScreenAndCall);
  // The last number is offered again: Enter dials it, typing replaces it.
  const std::uint8_t key =
      tui::EditLine(toolkit_, dialNumber, int(kDialNumberLength), console.CursorColumn(),
                    console.CursorRow(), tui::OfferedText::ReplaceWhenTyping);
  line_.EchoText(BlackColourText, EchoTo::ScreenAndCall);
  if (key == platform::keys::kEsc || dialNumber.empty()) return;
  dialNumber = DashedDialNumber(dialNumber);
  console.ClearWindow();
  console.WriteText("Dialing : ");
  console.WriteText(dialNumber);
  Dial(dialNumber);
}

void ModemControl::DialCommand(std::string& dialNumber) {
  tui::Console& console = toolkit_.console;
  if (!line_.port().PortOpen()) {
    if (!line_.port().OpenPort(config_.port, config_.baud, 'N', 8, 1)) {
      ShowPortFailure("Cannot dial. ");
      return;
    }
    ResetModem();
  }
  tui::PopUp popUp(console);
  tui::FullScreenWindow(console);
  DialWindow(dialNumber);
}

void ModemControl::PrepareAnswer() {
  line_.EchoChar(WhiteColourCode, EchoTo::Screen);
  EscapeToCommandMode();
  line_.EchoLine(kAnswerCommand, EchoTo::ScreenAndLine);
  line_.EchoChar(BlackColourCode, EchoTo::Screen);
}

void ModemControl::GoOffline() {
  line_.call.WentOffline();
  line_.port().ClosePort();
}

void ModemControl::ShutDownComm() {
  tui::Console& console = toolkit_.console;
  console.ClearWindow();
  console.WriteLineEnd();
  console.WriteText("Closing communications port...");
  GoOffline();
  InitialiseModem(false);
  GoOffline();
  for (int i = 0; i < 3; ++i) console.WriteLineEnd();
}

}  // namespace rookline::comm
