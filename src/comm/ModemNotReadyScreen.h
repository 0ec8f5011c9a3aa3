#pragma once
// The modem-not-ready screen: what the station shows when a byte cannot go
// out. Any key tries again, H lets the call go, Esc ends the run.
#include "comm/SerialPort.h"
#include "tui/Toolkit.h"

namespace rookline::comm {

class ModemNotReadyScreen final : public ModemNotReadyHandler {
 public:
  explicit ModemNotReadyScreen(tui::Toolkit& toolkit) : toolkit_(toolkit) {}

  // Asks the player over whatever is on the screen, in the current window,
  // and puts back the screen, cursor and colour afterwards. Esc closes the
  // port and throws EndProgram (a game with unsaved moves is kept on the
  // way out).
  void modemNotReady(SerialPort& port) override;

 private:
  tui::Toolkit& toolkit_;
};

}  // namespace rookline::comm
