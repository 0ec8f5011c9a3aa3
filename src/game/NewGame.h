#pragma once
// Setting up a game: the pieces in their starting places, and the box in
// which the two players' names are typed before White's first move.
#include <string_view>

#include "game/GameContext.h"

namespace rookline::game {

// Starts a new game: move 1, White to move, empty names, an empty history,
// today's start date and the starting position. The save-file name and the
// square width stay as they are.
void NewGame(GameContext& context);

// NewGame's part on the record alone, with dateText as the start date.
void StartGame(GameState& game, std::string_view dateText);

// True when White's first move is next: the players are asked their names
// (EnterPlayerNames) before it is carried out.
bool NamesDue(const GameState& game);

// Asks for both names in a box on the whole screen, each edited in place
// starting from what it holds; the screen and the Message Window come back
// afterwards. Neither ending key is acted on.
void EnterPlayerNames(GameContext& context);

}  // namespace rookline::game
