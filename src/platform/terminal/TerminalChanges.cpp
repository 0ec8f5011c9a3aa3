#include "platform/terminal/TerminalChanges.h"

#include <cstring>

namespace rookline::platform {

namespace {
constexpr int kRowBytes = VideoMemory::kColumns * 2;
}

bool TerminalChanges::pending(const VideoMemory& video) const {
  return !valid_ || cursorMoved(video) || video.bytes() != presented_;
}

bool TerminalChanges::cursorMoved(const VideoMemory& video) const {
  return !valid_ || video.cursorColumn() != cursorColumn_ || video.cursorRow() != cursorRow_;
}

TerminalChanges::Damage TerminalChanges::take(const VideoMemory& video) {
  Damage damage{};
  const auto& now = video.bytes();
  for (int row = 0; row < VideoMemory::kRows; ++row) {
    const std::uint8_t* was = presented_.data() + row * kRowBytes;
    const std::uint8_t* is = now.data() + row * kRowBytes;
    if (valid_ && std::memcmp(was, is, kRowBytes) == 0) continue;
    int first = 0;
    int last = VideoMemory::kColumns - 1;
    if (valid_) {
      // Compare whole cells, character and attribute together.
      while (was[first * 2] == is[first * 2] && was[first * 2 + 1] == is[first * 2 + 1]) ++first;
      while (was[last * 2] == is[last * 2] && was[last * 2 + 1] == is[last * 2 + 1]) --last;
    }
    damage[std::size_t(row)] = {first + 1, last + 1};
  }
  presented_ = now;
  cursorColumn_ = video.cursorColumn();
  cursorRow_ = video.cursorRow();
  valid_ = true;
  return damage;
}

void TerminalChanges::invalidate() {
  valid_ = false;
}

}  // namespace rookline::platform
