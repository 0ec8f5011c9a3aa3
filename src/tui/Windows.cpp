/*
 * Draws framed windows on the 80x25 page and brings back what a pop-up covers. Once a WindowRecord
 * is defined, SelectWindow draws its frame the first time, confines output to its interior and
 * puts its cursor back. Around a pop-up, StoreCursor and SaveScreen come before the drawing,
 * RestoreScreen and SelectWindow after it. Frames are written through the console's cursor, while
 * attributes and saved images go straight to video memory.
 */
#include "tui/Windows.h"

#include <algorithm>

namespace rookline::tui {
namespace {

std::string_view cut(std::string_view text, std::size_t most) { return text.substr(0, most); }

void writeRun(Console& console, std::uint8_t ch, int count) {
  for (int i = 0; i < count; ++i) console.writeChar(ch);
}

struct BorderChars {
  std::uint8_t horizontal, vertical, topLeft, topRight, bottomLeft, bottomRight;
};
constexpr BorderChars kDoubleBorder = {0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC};
constexpr BorderChars kSingleBorder = {0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9};

// The border one cell outside the interior x1..x2, y1..y2.
void drawBorder(Console& console, int x1, int y1, int x2, int y2, const BorderChars& chars) {
  console.moveCursor(x1 - 1, y1 - 1);
  console.writeChar(chars.topLeft);
  writeRun(console, chars.horizontal, x2 - x1 + 1);
  console.writeChar(chars.topRight);
  for (int row = y1; row <= y2; ++row) {
    console.moveCursor(x1 - 1, row);
    console.writeChar(chars.vertical);
    console.moveCursor(x2 + 1, row);
    console.writeChar(chars.vertical);
  }
  console.moveCursor(x1 - 1, y2 + 1);
  console.writeChar(chars.bottomLeft);
  writeRun(console, chars.horizontal, x2 - x1 + 1);
  console.writeChar(chars.bottomRight);
}

}  // namespace

void DefineWindow(WindowRecord& window, std::string_view title, int x1, int y1, int x2, int y2) {
  window.title = std::string(cut(title, 80));
  window.x1 = x1;
  window.y1 = y1;
  window.x2 = x2;
  window.y2 = y2;
  window.cursorX = 1;
  window.cursorY = 1;
  // Makes the next SelectWindow draw the frame, also when a record is defined again at another
  // place.
  window.frameDrawn = false;
}

void SelectWindow(Console& console, WindowRecord& window) {
  // Frames are given in screen coordinates, so the full-screen window must be in effect while one
  // is drawn. The cursor is moved last because its position is relative to the interior.
  FullScreenWindow(console);
  if (!window.frameDrawn) DrawFrame(console, window.x1, window.y1, window.x2, window.y2, window.title);
  console.setOutputWindow(window.x1, window.y1, window.x2, window.y2);
  console.moveCursor(window.cursorX, window.cursorY);
  window.frameDrawn = true;
}

void FullScreenWindow(Console& console) { console.setOutputWindow(1, 1, 80, 25); }

void DrawFrame(Console& console, int x1, int y1, int x2, int y2, std::string_view title) {
  title = cut(title, 80);
  console.brightOn();
  // The blanking run is capped at 76 cells, so the widest interiors keep
  // whatever stood in their last columns.
  const int blank = std::min(x2 - x1 + 2, 76);
  // Blanking starts on the left border's column: an interior of 2..79 has columns 1 to 76 cleared
  // and 77 to 79 left.
  for (int row = y1; row <= y2; ++row) {
    console.moveCursor(x1 - 1, row);
    writeRun(console, ' ', blank);
  }
  drawBorder(console, x1, y1, x2, y2, kDoubleBorder);
  if (!title.empty()) {
    const int length = int(title.size());
    // Centres the title with a space on either side: for an interior of 11..70, ten letters start
    // at 40 - 6 = 34 and fill columns 34 to 45.
    const int column = (x1 + x2) / 2 - (length + 2) / 2;
    console.moveCursor(column, y1 - 1);
    console.writeChar(' ');
    console.writeText(title);
    console.writeChar(' ');
    PaintAttribute(console, column, y1 - 1, length + 1, kHighlightAttribute);
  }
}

void OpenBox(Console& console, int x1, int y1, int x2, int y2, std::string_view title) {
  // Unlike SelectWindow, this does not switch to the full screen first, so the caller must have it
  // in effect.
  DrawFrame(console, x1, y1, x2, y2, title);
  console.setOutputWindow(x1, y1, x2, y2);
}

void DrawSingleBox(Console& console, int left, int top, int right, int bottom) {
  const int blank = std::min(right - left + 1, 76);
  for (int row = top; row <= bottom; ++row) {
    console.moveCursor(left, row);
    writeRun(console, ' ', blank);
  }
  drawBorder(console, left, top, right, bottom, kSingleBorder);
}

// The image holds characters and attributes but no cursor position, which is why StoreCursor is a
// separate step.
void SaveScreen(const Console& console, ScreenImage& image) { image = console.video().bytes(); }

void RestoreScreen(Console& console, const ScreenImage& image) { console.video().bytes() = image; }

void PutAttribute(Console& console, int column, int row, std::uint8_t attribute) {
  if (!platform::VideoMemory::onScreen(column, row)) return;
  console.video().putAttr(column, row, attribute);
}

void PaintAttribute(Console& console, int column, int row, int count, std::uint8_t attribute) {
  // The end column is included, so count + 1 cells are painted; DrawFrame passes length + 1 to
  // cover its length + 2 title cells.
  for (int c = column; c <= column + count; ++c) PutAttribute(console, c, row, attribute);
}

std::uint8_t ReadScreenChar(const Console& console, int column, int row) {
  // A position off the page reads as a space.
  if (!platform::VideoMemory::onScreen(column, row)) return 0x20;
  return console.video().charAt(column, row);
}

void StoreCursor(const Console& console, WindowRecord& window) {
  window.cursorX = console.cursorColumn();
  window.cursorY = console.cursorRow();
}

}  // namespace rookline::tui
