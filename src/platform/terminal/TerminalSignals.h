#pragma once
// The signals that concern a program on a terminal. Those that end a
// program (Ctrl-C, SIGTERM, SIGHUP, SIGUSR1, SIGALRM and every other whose
// default action is to end the process), Ctrl-Z (SIGTSTP), SIGCONT and
// resizes (SIGWINCH) are only written into a pipe by their handlers (the
// self-pipe idiom), so the program deals with them in its own time: its
// terminal event source reads the pipe. An ending signal also interrupts
// the system call the program is blocked in, so it is never held up.
//
// The signals whose default is a core dump end the run in order too when
// they were sent (kill, a CPU or file size limit): SIGQUIT, SIGXCPU and
// SIGXFSZ always, the others when another process sent them. When they
// come from the program itself (a crash, an abort, a trap), the program is
// failing: the handler puts the terminal's modes and screen back, writes
// the file armed to be kept (a game in play) and says on standard error
// what happened, all with async-signal-safe calls, and the program then
// dies as it otherwise would.
#include <termios.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rookline::platform {

// A file a failing program writes on its way out, and what it says on
// standard error after "rookline: " and why it stopped.
struct FileToKeep {
  static constexpr std::size_t kMostBytes = 4096;
  std::filesystem::path directory;
  std::string name;      // a plain name in the directory
  bool replace = false;  // false: only when no file has the name
  std::string bytes;     // at most kMostBytes
  std::string keptNote;  // when it is written
  std::string lostNote;  // when it cannot be
};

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

  // What a failing program keeps (see FileToKeep); the one before goes.
  // False, keeping nothing, when the directory cannot be opened or the
  // bytes are too many.
  bool armEmergencyKeep(const FileToKeep& file);
  void disarmEmergencyKeep();

  // Stops the process as Ctrl-Z does when nobody catches it; returns once
  // it is continued (at once when the shell has no job control).
  void stopProcess();

 private:
  TerminalSignals(int readFd, int writeFd) : readFd_(readFd), writeFd_(writeFd) {}
  int readFd_;
  int writeFd_;
};

}  // namespace rookline::platform
