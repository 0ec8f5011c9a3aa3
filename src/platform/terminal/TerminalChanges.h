#pragma once
// What changed on the emulated screen since it was last shown on the
// terminal: a copy of the video memory last presented and, for each row, the
// span from the first to the last cell that differs from it. The terminal
// writer only ever receives these spans, so a typed character costs one cell
// and an untouched screen costs nothing.
#include <array>
#include <cstdint>

#include "platform/pc/VideoMemory.h"

namespace rookline::platform {

struct RowSpan {
  int first = 1;  // columns, 1-based, inclusive
  int last = 0;
  bool empty() const { return last < first; }
  int width() const { return empty() ? 0 : last - first + 1; }
};

class TerminalChanges {
 public:
  using Damage = std::array<RowSpan, VideoMemory::kRows>;  // index row - 1

  TerminalChanges() { invalidate(); }

  // Whether the screen or its cursor differs from what was last presented.
  bool pending(const VideoMemory& video) const;
  // The damaged span of each row; the screen then counts as presented.
  Damage take(const VideoMemory& video);
  // Whether the cursor moved since the last take(); call before take().
  bool cursorMoved(const VideoMemory& video) const;
  // Nothing counts as presented any more: the next take() reports every
  // cell (a new, resized or resumed terminal).
  void invalidate();

 private:
  VideoMemory::Bytes presented_{};
  bool valid_ = false;
  int cursorColumn_ = 0;
  int cursorRow_ = 0;
};

}  // namespace rookline::platform
