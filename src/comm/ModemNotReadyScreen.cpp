#include "comm/ModemNotReadyScreen.h"

#include "platform/pc/Keys.h"
#include "platform/system/EndProgram.h"
#include "tui/PopUp.h"
#include "tui/Prompts.h"
#include "tui/Windows.h"

namespace rookline::comm {

void ModemNotReadyScreen::modemNotReady(SerialPort& port) {
  auto& console = toolkit_.console;
  // This can come up over any pop-up; the interrupted text goes on at its
  // own cursor and in its own colour.
  tui::PopUp popUp(console);
  console.clearWindow();
  console.brightOn();
  tui::CentreLine(console, 5, "Attention !!");
  console.brightOff();
  tui::CentreLine(console, 7, "Your modem is not ready.  Please make it ready and strike");
  tui::CentreLine(console, 8, "any key.  Strike <ESC> to abort this program.");
  // A peer that stops reading would bring this screen back for every byte:
  // the player can also let the call go and carry on.
  tui::CentreLine(console, 10, "Strike H to hang up and go on without the line.");
  tui::AlarmSweep(console);
  const std::uint8_t key = console.getKey();
  console.clearWindow();
  if (key == 'H' || key == 'h') {
    port.hangUp();
    tui::CentreLine(console, 5, "The line is hung up.  Rookline goes on off line.");
    tui::CentreLine(console, 7, "Strike any key.");
    if (console.getKey() == platform::keys::kExtended && console.keyWaiting())
      console.getKey();  // a whole key
    console.clearWindow();
  } else if (key == platform::keys::kEsc) {
    // Ends the run; a game with unsaved moves is kept on the way out.
    console.clearWindow();
    console.brightOn();
    console.writeLine("Program terminated.");
    console.writeLineEnd();
    console.writeLineEnd();
    port.closePort();
    // Said again once the terminal is restored, where it stays readable
    // (the terminal's own screen may come back over this one).
    throw EndProgram{0, "Program terminated."};
  }
}

}  // namespace rookline::comm
