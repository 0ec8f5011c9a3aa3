#pragma once
// A whole station without a terminal: the headless machine, a serial line in
// memory on COM1, and the station's state on top, its two windows defined as
// start-up defines them. Tests drive it by script and read the screen and
// what went out on the line.
#include <filesystem>
#include <string>

#include "node/Station.h"
#include "support/MemoryDevice.h"
#include "support/Headless.h"

namespace rookline::testing {

struct HeadlessStation : HeadlessMachine {
  HeadlessStation();
  ~HeadlessStation();

  // Opens COM1 on the memory line, as the modem start-up leaves it.
  void openLine();
  // Opens the line and sets Online, so output reaches the other station.
  void goOnline();
  // Everything sent on the line since the last call.
  std::string sent() { return device.takeSent(); }
  // Bytes arriving from the other station, moved into the receive buffer.
  void arrive(std::string_view bytes);

  game::GameContext& context() { return station.gameContext; }
  game::GameState& game() { return station.game; }

  testing::MemoryDevice device;
  testing::FixedWiring wiring{&device, nullptr};
  std::filesystem::path directory;
  node::Station station;
};

}  // namespace rookline::testing
