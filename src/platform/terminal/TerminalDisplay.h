#pragma once
// Shows video memory on a terminal: hands the writer only the cells that
// changed since the last present, puts the terminal's cursor where the
// emulated cursor stands, and draws the chess pieces in the station's piece
// style. A terminal smaller than 80x25 gets a notice asking for 80x25
// instead of the screen.
//
// When to present is the caller's: presentNow() when the station is about
// to wait with nothing more to do, so what it drew shows at once; present()
// while it works through a stream of input, which shows it at most once a
// frame interval, so a flood of output does not become a flood of terminal
// updates.
#include <string>

#include "platform/event/Clock.h"
#include "platform/pc/VideoMemory.h"
#include "platform/terminal/ShownScreen.h"
#include "platform/terminal/TerminalChanges.h"
#include "platform/terminal/TerminalWriter.h"

namespace rookline::platform {

class TerminalDisplay {
 public:
  static constexpr Milliseconds kFrameInterval{16};

  // Keeps references to all three; they outlive the display.
  TerminalDisplay(const VideoMemory& video, TerminalWriter& writer, const Clock& clock,
                  Duration frameInterval = kFrameInterval);

  // How pieces are drawn, and what finds them on the screen (none: every
  // byte shows its own glyph). The finder is called before every present
  // and must outlive its use.
  void showPieces(PieceStyle style, PieceFinder finder);

  // Whether the terminal can show the whole emulated screen.
  bool fits() const;
  // Shows what changed, unless the last present was less than a frame
  // interval ago; on a terminal too small, shows the notice instead.
  void present();
  // Shows what changed at once, whenever the last present was.
  void presentNow();
  // When a change held back by the frame interval is due; kForever when
  // nothing was held back, so an idle display never wakes anybody.
  TimePoint nextDeadline() const;
  // The terminal may have changed size or lost its contents (a resize, a
  // return from suspension): measure it and repaint it whole.
  void resized();

  static std::string noticeText(TerminalSize size);

 private:
  void present(bool paced);
  void send();

  const VideoMemory& video_;
  TerminalWriter& writer_;
  const Clock& clock_;
  Duration frameInterval_;
  PieceStyle pieceStyle_ = PieceStyle::Pc;
  PieceFinder findPieces_;
  PieceMarks marks_{};
  ShownScreen shown_{};
  TerminalChanges changes_;
  TerminalSize noticeShownFor_{};  // the size the notice was shown for, if any
  bool presentedOnce_ = false;
  bool heldBack_ = false;  // a paced present found changes too soon after the last
  TimePoint lastPresent_{};
};

}  // namespace rookline::platform
