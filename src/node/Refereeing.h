#pragma once
// Where the referee, when the Local Player's station has it on, takes part
// in play: a game begun or loaded, a move before and after the record
// carries it out, a passed turn, a take-back, a call coming up. Off, each of
// these does nothing and says nothing, so play is as without it.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "game/ChessPosition.h"
#include "game/GameState.h"
#include "game/MoveEntry.h"

namespace rookline::node {

class Station;

// ROOKLINE_REFEREE: "on" or "off"; unset or empty, off. Anything else gives
// nullopt and one line in `problem` naming the variable and what it may hold.
std::optional<bool> ReadRefereeChoice(const std::function<const char*(const char*)>& lookup,
                                      std::string& problem);

// A game has begun or been loaded: the referee looks at it afresh and says on
// both stations that it is on, and, once, when it cannot judge the game.
void RefereeNewGame(Station& station);

// The referee, just turned on, looks at the game as it stands, saying only
// when it cannot judge it.
void RefereeFollowsAfresh(Station& station);

// The call has come up: the other station hears that the referee is on.
void RefereeGreetsCall(Station& station);

// Why the referee refuses the move (the ownership checks passed), as the
// text to announce; empty when it allows it.
std::string RefereeRefusal(Station& station, const game::Move& move);

// The move the referee allowed as the rules make it, for the record to play
// (an en passant capture completed); nothing when the referee is off or does
// not judge the game, and the record plays the bare squares.
std::optional<game::ChessMove> RefereeRuledMove(Station& station, const game::Move& move);

// After the record carried out an allowed move: what the referee gives to
// announce once the board is drawn.
std::vector<std::string> RefereeAfterMove(Station& station, const game::Move& move);

// True, having announced why, when the referee refuses to pass the turn.
bool RefereeRefusesPass(Station& station);

// The board a take-back is to leave, when the referee knows it.
std::optional<game::Board> RefereeBoardBeforeLastHalfMove(Station& station);

}  // namespace rookline::node
