/*
 * Builds the game's console over the machine's own video memory and keys, so both share one screen
 * and one keyboard.
 */
#include "support/HeadlessGame.h"

#include "tui/Windows.h"

namespace rookline::testing {

// Members are built in declaration order: port and config exist before line takes them.
GameStation::GameStation(HeadlessMachine& machine, platform::SerialWiring& wiring)
    : console(machine.video, machine.keys, machine.script, machine.clock, machine.speaker),
      port(machine.script, wiring, modemNotReady),
      line(console, port, config) {}

void DefineStationWindows(tui::Toolkit& toolkit) {
  tui::DefineWindow(toolkit.boardWindow, "ROOKLINE Board Window", 2, 11, 78, 24);
  tui::DefineWindow(toolkit.messageWindow, "ROOKLINE Message Window", 2, 2, 78, 8);
}

HeadlessGame::HeadlessGame() { DefineStationWindows(station.toolkit); }

}  // namespace rookline::testing
