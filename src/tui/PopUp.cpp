/*
 * Copies the screen, window, cursor and attribute at construction and writes them back, as far as
 * restores_ asks, through close().
 */
#include "tui/PopUp.h"

#include <exception>

namespace rookline::tui {

PopUp::PopUp(Console& console, Restores restores)
    : console_(console),
      restores_(restores),
      screen_(console.video().bytes()),
      window_(console.outputWindowCorners()),
      cursorX_(console.cursorColumn()),
      cursorY_(console.cursorRow()),
      attribute_(console.textAttribute()),
      exceptionsAtOpen_(std::uncaught_exceptions()) {}

// Comparing counts, not testing for zero, lets a pop-up opened while another exception is already
// unwinding still restore itself.
PopUp::~PopUp() {
  // Unwinding to the end of the run: what the pop-up shows last stays.
  if (std::uncaught_exceptions() > exceptionsAtOpen_) return;
  close();
}

void PopUp::close() {
  if (!open_) return;
  open_ = false;
  RestoreScreen(console_, screen_);
  if (restores_ == Restores::ScreenOnly) return;
  console_.setOutputWindow(window_.x1, window_.y1, window_.x2, window_.y2);
  if (restores_ == Restores::ScreenAndWindow) return;
  // The cursor is window-relative, so it goes back only after the window.
  console_.moveCursor(cursorX_, cursorY_);
  console_.setTextAttribute(attribute_);
}

}  // namespace rookline::tui
