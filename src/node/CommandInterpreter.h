#pragma once
// The four-character commands of the Local Node, typed between brackets by
// either player or repeated by F3: fourteen keywords, and every other text is
// a move given by board coordinates.
#include <string_view>

namespace rookline::node {

class Station;

// Remembers the text (upper-cased) as the last command, then runs the first
// keyword equal to it, or else takes it as a move: an accepted move is made
// and the board redrawn, a refused one announced on both stations.
void InterpretCommand(Station& station, std::string_view text);

}  // namespace rookline::node
