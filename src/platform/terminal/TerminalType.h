#pragma once
// Asking terminfo about a terminal type before the terminal writer takes the
// terminal, so an unknown type is refused with a clear reason.
#include <string>

namespace rookline::platform {

// Whether terminfo describes the terminal type.
bool TerminalTypeKnown(const std::string& type);

}  // namespace rookline::platform
