#pragma once
// Ending the program. The procedural code ends the run from deep inside a
// dialog (Esc on the modem-not-ready screen, the quit question) the way a
// DOS program calls Halt; here that unwinds to the station's entry, which
// restores the terminal and returns the exit code. Nothing else catches it.
#include <string>
#include <utility>

namespace rookline {

struct EndProgram {
  explicit EndProgram(int exitCode = 0, std::string message = {})
      : exitCode(exitCode), message(std::move(message)) {}

  int exitCode;
  // Why the program ended, when it ended on a failure: one line the program
  // prints on stderr after the terminal is restored. Empty for a normal end.
  std::string message;
};

}  // namespace rookline
