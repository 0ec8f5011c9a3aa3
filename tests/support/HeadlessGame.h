#pragma once
// The game's part of a station without a terminal: the headless machine, a
// serial line in memory on COM1, and what the game draws on and plays into
// (console, toolkit, line, game record), wired as a station wires them and
// under the same names. The game's tests need nothing above the game, so
// they link no node.
#include <cstdint>
#include <string>
#include <string_view>

#include "comm/CommConfig.h"
#include "comm/LineOutput.h"
#include "comm/ModemNotReadyScreen.h"
#include "comm/SerialPort.h"
#include "game/GameContext.h"
#include "game/GameState.h"
#include "support/Headless.h"
#include "support/MemoryDevice.h"

namespace rookline::testing {

// What a station holds for the game, each part as the station holds it.
struct GameStation {
  GameStation(HeadlessMachine& machine, platform::SerialWiring& wiring);

  tui::Console console;
  tui::Toolkit toolkit{console};
  comm::CommConfig config;
  comm::ModemNotReadyScreen modemNotReady{toolkit};
  comm::SerialPort port;
  comm::LineOutput line;
  game::GameState game;
  std::int16_t squareWidth = 3;
  bool boardShown = false;
  platform::BoardFacing boardFacing = platform::BoardFacing::Turn;
  bool refereeOn = false;
  game::GameContext gameContext{toolkit, line, game, squareWidth, boardShown, boardFacing, refereeOn};
};

// Defines the Board Window and the Message Window as start-up defines them.
void DefineStationWindows(tui::Toolkit& toolkit);

// A headless station's line and windows, whatever holds its parts: `Self`
// has them as its `station` (a GameStation, or the node's whole Station),
// under the station's names. A serial line in memory on COM1 carries what
// the script sends and what the station writes.
template <class Self>
struct HeadlessLine : HeadlessMachine {
  HeadlessLine() {
    script.setLineSink([this](std::string_view bytes) { device.arrive(bytes); });
  }

  // Opens COM1 on the memory line, as the modem start-up leaves it.
  void openLine() {
    if (!port().portOpen()) port().openPort(1, 2400, 'N', 8, 1);
  }
  // Opens the line and sets Online, so output reaches the other station.
  void goOnline() {
    openLine();
    self().station.line.call.connected();
  }
  // Everything sent on the line since the last call.
  std::string sent() { return device.takeSent(); }
  // Bytes arriving from the other station, moved into the receive buffer.
  void arrive(std::string_view bytes) {
    device.arrive(bytes);
    port().service();
  }

  game::GameContext& context() { return self().station.gameContext; }
  game::GameState& game() { return self().station.game; }

  testing::MemoryDevice device;
  testing::FixedWiring wiring{&device, nullptr};

 private:
  Self& self() { return static_cast<Self&>(*this); }
  comm::SerialPort& port() { return self().station.port; }
};

struct HeadlessGame : HeadlessLine<HeadlessGame> {
  HeadlessGame();

  GameStation station{*this, wiring};
};

}  // namespace rookline::testing
