/*
 * Screen text is built up from cells(), which reads video memory a character at a time; the row
 * and screen readers trim and join its result.
 */
#include "support/Headless.h"

namespace rookline::testing {

std::string HeadlessMachine::row(int row) const { return cells(row, 1, 80); }

std::string HeadlessMachine::rowText(int r) const {
  std::string text = row(r);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string HeadlessMachine::screenText() const {
  std::string text;
  for (int r = 1; r <= 25; ++r) {
    text += rowText(r);
    // Blank rows keep their newline, so an empty screen gives 24.
    if (r < 25) text += '\n';
  }
  return text;
}

std::string HeadlessMachine::cells(int row, int fromColumn, int toColumn) const {
  std::string text;
  for (int c = fromColumn; c <= toColumn; ++c) text.push_back(char(video.charAt(c, row)));
  return text;
}

}  // namespace rookline::testing
