#pragma once
// The signals that concern a program on a terminal. Those that end a
// program (Ctrl-C, SIGTERM, SIGHUP, SIGUSR1, SIGALRM and every other whose
// default action is to end the process), Ctrl-Z (SIGTSTP), SIGCONT and
// resizes (SIGWINCH) are only written into a pipe by their handlers (the
// self-pipe idiom), so the program deals with them in its own time: its
// terminal event source reads the pipe. An ending signal also interrupts
// the system call the program is blocked in, so it is never held up. The
// fatal signals (a crash, an abort, SIGQUIT) put the terminal's modes and
// screen back with async-signal-safe calls before the program dies as it
// otherwise would.
#include <termios.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rookline::platform {

class TerminalSignals {
 public:
  // Installs the handlers. Signals belong to the whole process, so at most
  // one TerminalSignals exists at a time; null, with the reason in error,
  // when one does or no pipe can be made.
  static std::unique_ptr<TerminalSignals> install(std::string& error);
  // The handlers that were there before come back.
  ~TerminalSignals();
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  // True for a signal that ends the run (the program ends with 128 + it).
  static bool endsTheRun(int signo);

  // Readable when a signal has come.
  int fd() const { return readFd_; }
  // The signals that came since the last call, in order of arrival.
  std::vector<int> take();

  // What a fatal signal restores: the modes of ttyFd and the bytes written
  // to outFd (at most a few hundred).
  void armEmergencyRestore(int ttyFd, const termios& modes, int outFd, std::string_view bytes);
  void disarmEmergencyRestore();

  // Stops the process as Ctrl-Z does when nobody catches it; returns once
  // it is continued (at once when the shell has no job control).
  void stopProcess();

 private:
  TerminalSignals(int readFd, int writeFd) : readFd_(readFd), writeFd_(writeFd) {}
  int readFd_;
  int writeFd_;
};

}  // namespace rookline::platform
