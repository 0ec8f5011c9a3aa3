#pragma once
// The Remote Node's board in the orientation its player chose
// (ROOKLINE_BOARD): the Local Node sends every board with the side to move
// at the bottom, and the Remote turns it over when its player wants the
// other side there. Only this station's screen changes: the frame kept and
// the line are as the Local Node sent them.
#include <string>
#include <string_view>

#include "platform/terminal/DisplayChoices.h"

namespace rookline::node {

// The bytes to draw for a frame's bytes (colour codes and line ends
// included, the frame codes not): the same board turned over when it is a
// board redraw with the other side at the bottom from the one `facing`
// asks for, the frame as it came otherwise (a move list, the help text, a
// board already the right way up). Turned over, each rank comes with its
// digit and the file letters run the other way, while the status panel's
// entries, the names and the labels' rows stay where they were: what the
// Local Node draws on its own screen facing the same way.
std::string FaceBoardFrame(std::string_view frame, platform::BoardFacing facing);

}  // namespace rookline::node
