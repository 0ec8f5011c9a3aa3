#pragma once
// The program's entry: sets up the real machine (terminal, keyboard, clock,
// speaker, serial wiring), runs a station on it, and restores the terminal.

namespace rookline::node {

int RunProgram(int argc, char** argv);

}  // namespace rookline::node
