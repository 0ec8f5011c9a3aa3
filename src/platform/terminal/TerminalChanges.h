#pragma once
// What changed on the screen since it was last shown on the terminal: a copy
// of the screen last presented (as the terminal is to show it) and, for each
// row, the span from the first to the last cell that differs from it. The
// terminal writer only ever receives these spans, so a typed character costs
// one cell and an untouched screen costs nothing.
#include <array>

#include "platform/pc/VideoMemory.h"
#include "platform/terminal/ShownScreen.h"

namespace rookline::platform {

struct RowSpan {
  int first = 1;  // columns, 1-based, inclusive
  int last = 0;
  bool empty() const { return last < first; }
  int width() const { return empty() ? 0 : last - first + 1; }
};

// Where the cursor stands, 1-based screen coordinates.
struct CursorPlace {
  int column = 1;
  int row = 1;
  friend bool operator==(const CursorPlace&, const CursorPlace&) = default;
};

class TerminalChanges {
 public:
  using Damage = std::array<RowSpan, VideoMemory::kRows>;  // index row - 1

  TerminalChanges() { invalidate(); }

  // Whether the screen or its cursor differs from what was last presented.
  bool pending(const ShownScreen& screen, CursorPlace cursor) const;
  // The damaged span of each row; the screen then counts as presented.
  Damage take(const ShownScreen& screen, CursorPlace cursor);
  // Nothing counts as presented any more: the next take() reports every
  // cell (a new, resized or resumed terminal).
  void invalidate();

 private:
  ShownScreen presented_{};
  bool valid_ = false;
  CursorPlace cursor_{0, 0};
};

}  // namespace rookline::platform
