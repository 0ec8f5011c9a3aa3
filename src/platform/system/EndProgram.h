#pragma once
// Ending the program. The procedural code ends the run from deep inside a
// dialog (Esc on the modem-not-ready screen, the quit question, a signal
// seen while waiting): it throws EndProgram, which unwinds to the station's
// entry; that keeps a game with unsaved moves, restores the terminal and
// returns the exit code. Nothing else catches it.
#include <string>
#include <utility>

namespace rookline {

struct EndProgram {
  explicit EndProgram(int exitCode = 0, std::string message = {})
      : exitCode(exitCode), message(std::move(message)) {}

  // The player's own quit: from the quit question, or with nothing to lose.
  static EndProgram quitByPlayer() {
    EndProgram end(0);
    end.playerQuit = true;
    return end;
  }

  int exitCode;
  // Why the program ended, when it ended on a failure: one line the program
  // prints on stderr after the terminal is restored. Empty for a normal end.
  std::string message;
  // True when the player chose to end the run and let the game in play go.
  // Every other ending (a signal, a lost terminal, Esc on the modem-not-
  // ready screen, a failure) keeps a game with unsaved moves for recovery.
  bool playerQuit = false;
};

}  // namespace rookline
