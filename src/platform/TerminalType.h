#pragma once
// Asking terminfo about a terminal type before curses starts: curses, given
// a type it does not know, fails without freeing what it set up.
#include <string>

namespace rookline::platform {

// Whether terminfo describes the terminal type.
bool terminalTypeKnown(const std::string& type);

}  // namespace rookline::platform
