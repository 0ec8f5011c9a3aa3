#pragma once
// The short name a saved game goes by on screen: the status panel, the move
// list heading and the quit question all show it.
#include <string>
#include <string_view>

namespace rookline::game {

// The text before the last '.' of a file name (the whole name when it has
// none), cut to its first 8 characters.
std::string BaseName(std::string_view fileName);

}  // namespace rookline::game
