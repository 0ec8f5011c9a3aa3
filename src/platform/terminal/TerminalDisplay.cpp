/*
 * Each present checks the terminal's size, composes video memory and piece marks into shown_, and
 * sends the row spans that differ from the copy in changes_. The writer and changes_ each remember
 * the screen, so where one starts over, the other must too, or cells would be skipped as already
 * shown.
 */
#include "platform/terminal/TerminalDisplay.h"

#include <algorithm>
#include <span>

namespace rookline::platform {

TerminalDisplay::TerminalDisplay(const VideoMemory& video, TerminalWriter& writer)
    : video_(video), writer_(writer) {}

void TerminalDisplay::showPieces(PieceStyle style, PieceFinder finder) {
  pieceStyle_ = style;
  findPieces_ = std::move(finder);
}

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
    // Written once per size: repeated presents at 70x20 send nothing more, while a change to 60x20
    // writes it anew.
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
  // Cleared first, or a piece that has moved could leave its old mark behind.
  marks_.fill(PieceMark{});
  if (findPieces_) findPieces_(video_, marks_);
  ShowScreen(video_, marks_, pieceStyle_, shown_);
  const CursorPlace cursor{video_.cursorColumn(), video_.cursorRow()};
  if (changes_.pending(shown_, cursor)) send();
}

void TerminalDisplay::resized() {
  // Measured first, because a repaint without a clear sequence writes blanks by the size.
  writer_.measure();
  writer_.repaintAll();
  changes_.invalidate();
  noticeShownFor_ = {};
}

void TerminalDisplay::send() {
  const CursorPlace cursor{video_.cursorColumn(), video_.cursorRow()};
  const auto damage = changes_.take(shown_, cursor);
  for (int row = 1; row <= VideoMemory::kRows; ++row) {
    const RowSpan span = damage[std::size_t(row - 1)];
    if (span.empty()) continue;
    writer_.drawCells(row, span.first,
                      std::span<const ShownCell>(shown_.data() + CellIndex(span.first, row),
                                                 std::size_t(span.width())));
  }
  // Reached even when every span is empty, since a cursor move alone counts as pending. The clamp
  // keeps a cursor outside the screen at its edge.
  writer_.placeCursor(std::clamp(cursor.column, 1, VideoMemory::kColumns),
                      std::clamp(cursor.row, 1, VideoMemory::kRows));
  writer_.flush();
}

}  // namespace rookline::platform
