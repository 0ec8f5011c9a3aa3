#pragma once
// Ending the program. The procedural code ends the run from deep inside a
// dialog (Esc on the modem-not-ready screen, the quit question) the way a
// DOS program calls Halt; here that unwinds to the station's entry, which
// restores the terminal and returns the exit code. Nothing else catches it.

namespace rookline {

struct EndProgram {
  int exitCode = 0;
};

}  // namespace rookline
