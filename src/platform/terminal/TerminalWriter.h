#pragma once
// What the terminal display needs of whatever draws on the real terminal:
// cells of the screen as they are to show, a cursor, a flush, a bell, and a
// plain notice in place of the screen. The terminfo writer (TerminalScreen)
// is the real one; tests record the calls.
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/terminal/ShownScreen.h"

namespace rookline::platform {

struct TerminalSize {
  int rows = 0;
  int columns = 0;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

class TerminalWriter {
 public:
  virtual ~TerminalWriter() = default;

  // The terminal's size as last measured, and measuring it again.
  virtual TerminalSize size() const = 0;
  virtual TerminalSize measure() = 0;
  // Draws cells of one screen row from the given column on (both 1-based).
  virtual void drawCells(int row, int column, std::span<const ShownCell> cells) = 0;
  virtual void placeCursor(int column, int row) = 0;
  // Sends what was drawn.
  virtual void flush() = 0;
  // Forgets what the terminal shows, so the next flush repaints it whole
  // (after a resize, a notice, or a return from suspension).
  virtual void repaintAll() = 0;
  // Replaces everything on the terminal with a plain text, sent at once.
  virtual void showNotice(std::string_view text) = 0;
  virtual void bell() = 0;
};

}  // namespace rookline::platform
