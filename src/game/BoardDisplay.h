#pragma once
// The game on screen, on both stations: the board redraw in the Board
// Window (sent to the other station between two frame codes while online),
// framed announcements in the Message Window, and the texts for coordinates
// and recorded half-moves.
#include <string>
#include <string_view>

#include "game/GameContext.h"

namespace rookline::game {

// Clears the Board Window and writes thirteen lines: the board, rank
// numbers, file letters, the status panel beside it, the two names under
// it and which side is above and below. The line carries it from the side
// of the player to move; the screen shows it from the side the station's
// boardFacing names (the side to move too, by default). The panel says
// when the referee is on and when the call is a private line. Leaves the
// Message Window selected, its cursor at column 1 of its row.
void DrawBoard(GameContext& context);

// Whether a board shown facing `facing` has White at the bottom.
bool BoardShowsWhiteBelow(platform::BoardFacing facing, bool whiteToMove);

// A blank line, a rule with a bell, the text and a rule, in the Message
// Window of both stations; the colour is left at the black-piece colour. A
// text cut into lines by '\n' shows each line indented alike.
void Announce(GameContext& context, std::string_view text);

// A-H (or a-h) for files 1-8; '0' for anything else.
char FileLetter(int file, bool upper);

// A recorded half-move as E2E4; empty when it was not played.
std::string MoveText(const HalfMove& half);

}  // namespace rookline::game
