#include "node/RemoteNode.h"

#include "node/Station.h"
#include "platform/EndProgram.h"
#include "tui/Windows.h"

namespace rookline::node {

// Interim loop until the terminal lands: both windows framed, typed keys shown
// in the Message Window, Esc ends the program.
void RunRemoteNode(Station& station) {
  auto& console = station.console;
  auto& toolkit = station.toolkit;
  tui::RestoreScreen(console, toolkit.ScreenBuffer);
  console.SetTextColour(3);
  tui::SelectWindow(console, toolkit.BoardWindow);
  tui::SelectWindow(console, toolkit.MessageWindow);
  console.ClearWindow();
  for (;;) {
    std::uint8_t key = console.GetKey();
    if (key == 0) {
      console.GetKey();
      key = 0x0D;
    }
    if (key == 27) throw EndProgram{0};
    station.line.EchoChar(key, true, false);
  }
}

}  // namespace rookline::node
