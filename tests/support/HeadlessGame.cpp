#include "support/HeadlessGame.h"

#include "tui/Windows.h"

namespace rookline::testing {

GameStation::GameStation(HeadlessMachine& machine, platform::SerialWiring& wiring)
    : console(machine.video, machine.keys, machine.script, machine.clock, machine.speaker),
      port(machine.script, wiring, modemNotReady),
      line(console, port, config) {}

HeadlessGame::HeadlessGame() {
  script.setLineSink([this](std::string_view bytes) { device.arrive(bytes); });
  tui::DefineWindow(station.toolkit.boardWindow, "ROOKLINE Board Window", 2, 11, 78, 24);
  tui::DefineWindow(station.toolkit.messageWindow, "ROOKLINE Message Window", 2, 2, 78, 8);
}

void HeadlessGame::openLine() {
  if (!station.port.portOpen()) station.port.openPort(1, 2400, 'N', 8, 1);
}

void HeadlessGame::goOnline() {
  openLine();
  station.line.call.connected();
}

void HeadlessGame::arrive(std::string_view bytes) {
  device.arrive(bytes);
  station.port.service();
}

}  // namespace rookline::testing
