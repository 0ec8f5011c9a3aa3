#pragma once
// The terminal's line discipline while the program runs, and back as it was
// afterwards. Keys arrive one at a time, unechoed and untranslated (Enter is
// 13, Ctrl-J is 10); flow control is off so Ctrl-S and Ctrl-Q reach the
// program as keys; Ctrl-\ and Ctrl-V are keys too. Ctrl-C and Ctrl-Z keep
// their signals, which the program handles itself.
#include <termios.h>

namespace rookline::platform {

class TerminalModes {
 public:
  // Saves the modes of fd, a terminal. Nothing changes yet.
  explicit TerminalModes(int fd);
  // Puts the saved modes back.
  ~TerminalModes();
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;

  bool saved() const { return saved_; }
  const termios& savedModes() const { return original_; }

  // The program's modes; again after a return from suspension, since the
  // shell sets its own while the program is stopped.
  void enter();
  // The saved modes.
  void leave();

  static termios programModes(const termios& original);

 private:
  int fd_;
  termios original_{};
  bool saved_ = false;
};

}  // namespace rookline::platform
