#pragma once
// What the game's routines work with: the toolkit (screen, windows, date),
// the line output to both stations, the game record, the display options
// beside it, and what the Board Window shows.
#include <cstdint>

#include "comm/LineOutput.h"
#include "game/GameState.h"
#include "platform/terminal/DisplayChoices.h"
#include "tui/Toolkit.h"

namespace rookline::game {

class BoardClocks;

struct GameContext {
  tui::Toolkit& toolkit;
  comm::LineOutput& line;
  GameState& game;
  std::int16_t& squareWidth;  // columns per square on the board: 2 or 3
  // True while the Board Window shows the board DrawBoard drew last, false
  // once a move list or the help text has taken its place.
  bool& boardShown;
  // Which side this station's screen shows at the bottom of the board; the
  // board the line carries always has the side to move there.
  const platform::BoardFacing& boardFacing;
  // The referee is on: the status panel says so.
  const bool& refereeOn;
  // The chess clocks the status panel shows and a board drawn starts;
  // none for a station without them.
  BoardClocks* clocks = nullptr;
};

}  // namespace rookline::game
