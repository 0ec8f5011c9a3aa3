#pragma once
// Properties the fuzz targets check after (and during) every run.
#include "game/GameState.h"
#include "tui/Console.h"

namespace rookline::fuzz {

// What any game the station holds must satisfy, however it got there (a
// loaded record included): every square a piece of one side or empty, the
// side to move 0 or 1, the move number 1-151 (151: the record is full),
// entry 0 never played, every played half-move on the board, and the
// texts within their fields.
void CheckGameRecord(const game::GameState& game);

// What a game played on the station (moves, take-backs, FLIP, new games)
// must satisfy on top: no half-move recorded past the current entry, and
// Black's half of the current entry not played yet.
void CheckPlayedHistory(const game::GameState& game);

// The console: its window inside the 80x25 screen, its cursor inside the
// window, and the hardware cursor where the console says it is.
void CheckConsole(const tui::Console& console);

}  // namespace rookline::fuzz
