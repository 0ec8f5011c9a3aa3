#include "platform/terminal/TerminalDisplay.h"

#include <algorithm>
#include <span>

namespace rookline::platform {

TerminalDisplay::TerminalDisplay(const VideoMemory& video, TerminalWriter& writer,
                                 const Clock& clock, Duration frameInterval)
    : video_(video), writer_(writer), clock_(clock), frameInterval_(frameInterval) {}

bool TerminalDisplay::fits() const {
  const TerminalSize size = writer_.size();
  return size.rows >= VideoMemory::kRows && size.columns >= VideoMemory::kColumns;
}

std::string TerminalDisplay::noticeText(TerminalSize size) {
  return "Rookline needs a terminal of 80 columns and 25 rows. This one has " +
         std::to_string(size.columns) + " columns and " + std::to_string(size.rows) +
         " rows: please make it larger. Rookline waits until then.";
}

void TerminalDisplay::present() {
  if (!fits()) {
    const TerminalSize size = writer_.size();
    if (noticeShownFor_ != size) {
      writer_.showNotice(noticeText(size));
      noticeShownFor_ = size;
    }
    return;
  }
  if (noticeShownFor_ != TerminalSize{}) {
    // The notice took the place of the screen: everything goes out again.
    noticeShownFor_ = {};
    writer_.repaintAll();
    changes_.invalidate();
  }
  if (!changes_.pending(video_)) return;
  const TimePoint now = clock_.now();
  if (presentedOnce_ && now - lastPresent_ < frameInterval_) return;
  send();
  presentedOnce_ = true;
  lastPresent_ = now;
}

TimePoint TerminalDisplay::nextDeadline() const {
  if (!presentedOnce_ || !fits() || !changes_.pending(video_)) return kForever;
  const TimePoint due = lastPresent_ + frameInterval_;
  // Only a change held back needs a wake-up; one that may go out now is sent
  // before the next wait blocks.
  return due > clock_.now() ? due : kForever;
}

void TerminalDisplay::resized() {
  writer_.measure();
  writer_.repaintAll();
  changes_.invalidate();
  noticeShownFor_ = {};
  presentedOnce_ = false;  // the next present goes out at once
}

void TerminalDisplay::send() {
  const auto damage = changes_.take(video_);
  const auto& bytes = video_.bytes();
  for (int row = 1; row <= VideoMemory::kRows; ++row) {
    const RowSpan span = damage[std::size_t(row - 1)];
    if (span.empty()) continue;
    const auto start = std::size_t(VideoMemory::offset(span.first, row));
    writer_.drawCells(
        row, span.first,
        std::span<const std::uint8_t>(bytes.data() + start, std::size_t(span.width()) * 2));
  }
  writer_.placeCursor(std::clamp(video_.cursorColumn(), 1, VideoMemory::kColumns),
                      std::clamp(video_.cursorRow(), 1, VideoMemory::kRows));
  writer_.flush();
}

}  // namespace rookline::platform
