#pragma once
// The quit question both node loops ask on Esc.
#include <functional>
#include <string_view>

#include "node/Station.h"

namespace rookline::node {

// Asked where quitting loses nothing: at the Remote Node, and at the Local
// Node for a game its save file holds whole.
inline constexpr std::string_view kQuitQuestion = "Are you sure you wish to quit Rookline";

// Clears the Message Window and lets `ask` put the question; `ask` ends the
// run when the player quits. When it returns (the player stays), the
// screen, the cursor, the colour and the window come back.
void AskToQuit(Station& station, const std::function<void(Station&)>& ask);

}  // namespace rookline::node
