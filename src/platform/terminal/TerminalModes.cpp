/*
 * The modes read at construction are the base for every change, so enter() and leave() can
 * alternate without drift; if that read failed, both do nothing.
 */
#include "platform/terminal/TerminalModes.h"

#include <unistd.h>

namespace rookline::platform {

TerminalModes::TerminalModes(int fd) : fd_(fd) {
  saved_ = tcgetattr(fd_, &original_) == 0;
}

TerminalModes::~TerminalModes() {
  leave();
}

termios TerminalModes::programModes(const termios& original) {
  termios modes = original;
  modes.c_lflag &= tcflag_t(~(ICANON | ECHO | ECHONL | IEXTEN));
  modes.c_lflag |= ISIG;
  modes.c_iflag &=
      tcflag_t(~(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK));
  // A blocking read returns as soon as one byte is there, with no timer.
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  // Ctrl-\ would end the program at once with a core dump: it is a key here.
  modes.c_cc[VQUIT] = _POSIX_VDISABLE;
#ifdef VDSUSP
  modes.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
  return modes;
}

void TerminalModes::enter() {
  if (!saved_) return;
  const termios modes = programModes(original_);
  tcsetattr(fd_, TCSANOW, &modes);
}

void TerminalModes::leave() {
  // TCSADRAIN lets output already written go out before the modes change.
  if (saved_) tcsetattr(fd_, TCSADRAIN, &original_);
}

}  // namespace rookline::platform
