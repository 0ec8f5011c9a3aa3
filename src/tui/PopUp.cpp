#include "tui/PopUp.h"

#include <exception>

namespace rookline::tui {

PopUp::PopUp(Console& console, Restores restores)
    : console_(console),
      restores_(restores),
      screen_(console.video().bytes()),
      window_(console.OutputWindowCorners()),
      cursorX_(console.CursorColumn()),
      cursorY_(console.CursorRow()),
      attribute_(console.TextAttribute()),
      exceptionsAtOpen_(std::uncaught_exceptions()) {}

PopUp::~PopUp() {
  // Unwinding to the end of the run: what the pop-up shows last stays.
  if (std::uncaught_exceptions() > exceptionsAtOpen_) return;
  Close();
}

void PopUp::Close() {
  if (!open_) return;
  open_ = false;
  RestoreScreen(console_, screen_);
  if (restores_ == Restores::ScreenOnly) return;
  console_.SetOutputWindow(window_.x1, window_.y1, window_.x2, window_.y2);
  if (restores_ == Restores::ScreenAndWindow) return;
  console_.MoveCursor(cursorX_, cursorY_);
  console_.SetTextAttribute(attribute_);
}

}  // namespace rookline::tui
