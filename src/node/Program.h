#pragma once
// The program's entry: sets up the real machine (terminal, keyboard, clock,
// speaker, serial wiring), runs a station on it, and restores the terminal.
#include <string_view>

namespace rookline::node {

// `installedHelpFolder` is where the installed copy of rookline.hlp lives;
// a copy beside the program itself comes first.
int RunProgram(int argc, char** argv, std::string_view installedHelpFolder);

}  // namespace rookline::node
