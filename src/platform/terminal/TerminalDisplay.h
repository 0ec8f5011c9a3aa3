#pragma once
// Shows video memory on a terminal: hands the writer only the cells that
// changed since the last present, puts the terminal's cursor where the
// emulated cursor stands, and presents at most once a frame interval so a
// flood of output does not become a flood of terminal updates. A terminal
// smaller than 80x25 gets a notice asking for 80x25 instead of the screen.
#include <string>

#include "platform/event/Clock.h"
#include "platform/terminal/TerminalChanges.h"
#include "platform/terminal/TerminalWriter.h"
#include "platform/pc/VideoMemory.h"

namespace rookline::platform {

class TerminalDisplay {
 public:
  static constexpr Milliseconds kFrameInterval{16};

  // Keeps references to all three; they outlive the display.
  TerminalDisplay(const VideoMemory& video, TerminalWriter& writer, const Clock& clock,
                  Duration frameInterval = kFrameInterval);

  // Whether the terminal can show the whole emulated screen.
  bool fits() const;
  // Shows what changed, unless the last present was less than a frame
  // interval ago; on a terminal too small, shows the notice instead.
  void present();
  // When a change held back by the frame interval is due; kForever when
  // nothing waits to be shown, so an idle display never wakes anybody.
  TimePoint nextDeadline() const;
  // The terminal may have changed size or lost its contents (a resize, a
  // return from suspension): measure it and repaint it whole.
  void resized();

  static std::string noticeText(TerminalSize size);

 private:
  void send();

  const VideoMemory& video_;
  TerminalWriter& writer_;
  const Clock& clock_;
  Duration frameInterval_;
  TerminalChanges changes_;
  TerminalSize noticeShownFor_{};  // the size the notice was shown for, if any
  bool presentedOnce_ = false;
  TimePoint lastPresent_{};
};

}  // namespace rookline::platform
