/*
 * Finds a side's clock by its label, either in a frame's text lines to read the time or in the
 * screen's cells to overwrite it. ReadFramedClocks runs FindClock once per side and works out the
 * turn from which clock is lower. ShowClockValue changes the first match in the window and stops
 * there.
 */
#include "game/PanelClocks.h"

#include <cstddef>

namespace rookline::game {
namespace {

// A label without its leading blanks: what is searched for.
std::string_view Trimmed(std::string_view label) {
  // The label must hold a non-blank character, or substr would throw.
  return label.substr(label.find_first_not_of(' '));
}

struct FoundClock {
  std::size_t line = 0;
  // Empty when the label was found but the text after it is no clock time.
  std::optional<ClockMs> time;
  bool stopped = false;
};

// The clock of `side` in the lines: where it stands and what it says.
std::optional<FoundClock> FindClock(const std::vector<std::string>& lines, ClockSide side) {
  const std::string_view label = Trimmed(TimeLabel(side));
  std::optional<FoundClock> found;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t at = lines[i].find(label);
    if (at == std::string::npos) continue;
    if (found) return std::nullopt;  // twice: no board of ours
    std::string_view value = std::string_view(lines[i]).substr(at + label.size());
    // "4:57 stopped" splits into "4:57" and " stopped"; the rest keeps its blank because
    // kClocksStandMark begins with one.
    const std::size_t end = value.find(' ');
    const std::string_view time = value.substr(0, end);
    const std::string_view rest = end == std::string_view::npos ? "" : value.substr(end);
    found = FoundClock{i, ParseClockText(time), rest.starts_with(kClocksStandMark)};
  }
  return found;
}

}  // namespace

std::optional<FramedClocks> ReadFramedClocks(const std::vector<std::string>& shownLines) {
  const auto white = FindClock(shownLines, ClockSide::White);
  const auto black = FindClock(shownLines, ClockSide::Black);
  if (!white || !black || !white->time || !black->time) return std::nullopt;
  FramedClocks clocks;
  clocks.white = *white->time;
  clocks.black = *black->time;
  clocks.toMove = white->line > black->line ? ClockSide::White : ClockSide::Black;
  clocks.running = !(clocks.toMove == ClockSide::White ? white->stopped : black->stopped);
  return clocks;
}

bool ShowClockValue(tui::Console& console, const tui::WindowRecord& boardWindow, ClockSide side,
                    std::string_view text) {
  auto& video = console.video();
  const std::string_view label = Trimmed(TimeLabel(side));
  const int lastColumn = boardWindow.x2 - 1;  // a board's line never writes the last
  for (int row = boardWindow.y1; row <= boardWindow.y2; ++row) {
    // The bound leaves at least one cell for the value after the label.
    for (int column = boardWindow.x1; column + int(label.size()) <= lastColumn; ++column) {
      bool match = true;
      for (std::size_t i = 0; i < label.size() && match; ++i)
        match = video.charAt(column + int(i), row) == std::uint8_t(label[i]);
      if (!match) continue;
      const int from = column + int(label.size());
      // The value's colour for the whole of it, a longer one too ("0:09.9").
      const std::uint8_t attribute = video.attrAt(from, row);
      // Runs to the last column, so "9:59" over "10:00" blanks the fifth cell; text that does not
      // fit is cut.
      for (int x = from; x <= lastColumn; ++x) {
        const std::size_t i = std::size_t(x - from);
        const std::uint8_t ch = i < text.size() ? std::uint8_t(text[i]) : std::uint8_t(' ');
        video.put(x, row, ch, i < text.size() ? attribute : video.attrAt(x, row));
      }
      return true;
    }
  }
  return false;
}

}  // namespace rookline::game
