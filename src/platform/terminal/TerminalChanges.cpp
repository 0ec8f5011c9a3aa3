/*
 * Finds what changed since the last screen taken, as one span of columns per row. take() also
 * records the screen and cursor as presented, so taking the same screen again yields no spans
 * until invalidate() makes every row count as changed.
 */
#include "platform/terminal/TerminalChanges.h"

#include <algorithm>

namespace rookline::platform {

bool TerminalChanges::pending(const ShownScreen& screen, CursorPlace cursor) const {
  return !valid_ || cursor != cursor_ || screen != presented_;
}

TerminalChanges::Damage TerminalChanges::take(const ShownScreen& screen, CursorPlace cursor) {
  Damage damage{};
  constexpr int kColumns = VideoMemory::kColumns;
  for (int row = 0; row < VideoMemory::kRows; ++row) {
    const auto was = presented_.begin() + row * kColumns;
    const auto is = screen.begin() + row * kColumns;
    if (valid_ && std::equal(was, was + kColumns, is)) continue;
    int first = 0;
    int last = kColumns - 1;
    // The row is known to differ here, so both scans stop at a differing cell without a bounds
    // check.
    if (valid_) {
      while (was[first] == is[first]) ++first;
      while (was[last] == is[last]) --last;
    }
    damage[std::size_t(row)] = {first + 1, last + 1};
  }
  presented_ = screen;
  cursor_ = cursor;
  valid_ = true;
  return damage;
}

void TerminalChanges::invalidate() {
  valid_ = false;
}

}  // namespace rookline::platform
