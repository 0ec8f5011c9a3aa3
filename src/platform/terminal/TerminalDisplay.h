#pragma once
// Shows video memory on a terminal: hands the writer only the cells that
// changed since the last present, puts the terminal's cursor where the
// emulated cursor stands, and draws the chess pieces in the station's piece
// style. A terminal smaller than 80x25 gets a notice asking for 80x25
// instead of the screen.
//
// When to present is the caller's: the waiter presents when the station is
// about to block with nothing more to do, so what it drew shows at once, and
// about once a frame while input keeps coming, so a flood of output does
// not become a flood of terminal updates.
#include <string>

#include "platform/pc/VideoMemory.h"
#include "platform/terminal/ShownScreen.h"
#include "platform/terminal/TerminalChanges.h"
#include "platform/terminal/TerminalWriter.h"

namespace rookline::platform {

class TerminalDisplay {
 public:
  // Keeps references to both; they outlive the display.
  TerminalDisplay(const VideoMemory& video, TerminalWriter& writer);

  // How pieces are drawn, and what finds them on the screen (none: every
  // byte shows its own glyph). The finder is called before every present
  // and must outlive its use.
  void showPieces(PieceStyle style, PieceFinder finder);

  // Whether the terminal can show the whole emulated screen.
  bool fits() const;
  // Shows what changed; on a terminal too small, shows the notice instead.
  void present();
  // The terminal may have changed size or lost its contents (a resize, a
  // return from suspension): measure it and repaint it whole.
  void resized();

  static std::string noticeText(TerminalSize size);

 private:
  void send();

  const VideoMemory& video_;
  TerminalWriter& writer_;
  PieceStyle pieceStyle_ = PieceStyle::Pc;
  PieceFinder findPieces_;
  PieceMarks marks_{};
  ShownScreen shown_{};
  TerminalChanges changes_;
  TerminalSize noticeShownFor_{};  // the size the notice was shown for, if any
};

}  // namespace rookline::platform
