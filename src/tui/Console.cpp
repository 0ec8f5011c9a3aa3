/*
 * Writes text into PC video memory through a window and reads keys from the key buffer, sleeping
 * on the waiter while there are none. The window's edges are screen coordinates, but the cursor
 * counts from 1 inside the window, so each write adds the two and subtracts 1. Text, blanks and
 * scrolled-in rows take the current attribute_.
 */
#include "tui/Console.h"

#include <cstring>
#include <string>

#include "platform/event/Clock.h"
#include "platform/event/Waiter.h"
#include "platform/pc/Colours.h"
#include "platform/pc/KeyBuffer.h"
#include "platform/pc/Keys.h"
#include "platform/pc/Speaker.h"
#include "platform/pc/VideoMemory.h"

namespace rookline::tui {

using platform::VideoMemory;

Console::Console(platform::VideoMemory& video, platform::KeyBuffer& keys,
                 platform::Waiter& waiter, const platform::Clock& clock,
                 platform::Speaker& speaker)
    : video_(video), keys_(keys), waiter_(waiter), clock_(clock), speaker_(speaker) {
  syncHardwareCursor();
}

void Console::setOutputWindow(int x1, int y1, int x2, int y2) {
  // Bounds that do not fit the screen leave the old window and cursor in force.
  if (x1 < 1 || y1 < 1 || x2 > VideoMemory::kColumns || y2 > VideoMemory::kRows || x1 > x2 ||
      y1 > y2)
    return;
  window_ = {x1, y1, x2, y2};
  cursorX_ = 1;
  cursorY_ = 1;
  syncHardwareCursor();
}

void Console::clearWindow() {
  for (int row = window_.y1; row <= window_.y2; ++row)
    for (int column = window_.x1; column <= window_.x2; ++column)
      video_.put(column, row, 0x20, attribute_);
  cursorX_ = 1;
  cursorY_ = 1;
  syncHardwareCursor();
}

void Console::clearLineEnd() {
  const int row = window_.y1 + cursorY_ - 1;
  for (int column = window_.x1 + cursorX_ - 1; column <= window_.x2; ++column)
    video_.put(column, row, 0x20, attribute_);
}

void Console::moveCursor(int x, int y) {
  if (x < 1 || y < 1 || x > window_.width() || y > window_.height()) return;
  cursorX_ = x;
  cursorY_ = y;
  syncHardwareCursor();
}

void Console::setTextColour(int colour) {
  // A text colour never reaches the background bits, not even a negative one
  // from a hand-edited configuration file (only its low byte counts: -5 is 251,
  // blinking light cyan).
  attribute_ = std::uint8_t((attribute_ & ~platform::kForegroundBits) | platform::Foreground(colour));
}

void Console::setBackground(int colour) {
  // 0x8F keeps the text colour and the top bit; the background has the three bits between. On
  // 0x07, colour 1 gives 0x17, and so does colour 9.
  attribute_ = std::uint8_t((attribute_ & 0x8F) | ((colour & 7) << 4));
}

void Console::scrollUp() {
  // Each row of the window takes the cells of the row below, a row's cells
  // being contiguous in video memory.
  auto& bytes = video_.bytes();
  const std::size_t width = std::size_t(window_.width()) * 2;
  // Goes from the top down, so each row is copied up before it is overwritten itself. A window one
  // row high skips this loop and is just blanked.
  for (int row = window_.y1; row < window_.y2; ++row)
    std::memmove(bytes.data() + VideoMemory::offset(window_.x1, row),
                 bytes.data() + VideoMemory::offset(window_.x1, row + 1), width);
  for (int column = window_.x1; column <= window_.x2; ++column)
    video_.put(column, window_.y2, 0x20, attribute_);
}

void Console::lineFeed() {
  if (cursorY_ < window_.height()) {
    ++cursorY_;
  } else {
    scrollUp();
  }
}

void Console::writeChar(std::uint8_t ch) {
  switch (ch) {
    case 7:
      speaker_.bell();
      break;
    // Moves back without erasing, and stops at the window's left edge.
    case 8:
      if (cursorX_ > 1) --cursorX_;
      break;
    case 10:
      lineFeed();
      break;
    case 13:
      cursorX_ = 1;
      break;
    default:
      video_.put(window_.x1 + cursorX_ - 1, window_.y1 + cursorY_ - 1, ch, attribute_);
      // Wraps as soon as the last column is filled, not at the next character, so a character in
      // the bottom right cell scrolls the window at once.
      if (++cursorX_ > window_.width()) {
        cursorX_ = 1;
        lineFeed();
      }
      break;
  }
  syncHardwareCursor();
}

void Console::writeText(std::string_view text) {
  for (const char c : text) writeChar(static_cast<std::uint8_t>(c));
}

void Console::writeNumber(long value, int width) {
  std::string digits = std::to_string(value);
  // 42 in width 5 gets three spaces in front; a number longer than the width is written in full.
  if (int(digits.size()) < width) digits.insert(0, std::size_t(width) - digits.size(), ' ');
  writeText(digits);
}

void Console::writeLineEnd() {
  writeChar(13);
  writeChar(10);
}

// The watch is good for one key: the first one waiting is thrown away if it matches, and the watch
// ends either way. With no key waiting it stays on.
void Console::dropWatchedKey() {
  if (!droppable_ || !keys_.keyWaiting()) return;
  if (keys_.peek() == droppable_) keys_.take();
  droppable_.reset();
}

std::uint8_t Console::getKey() {
  for (;;) {
    dropWatchedKey();
    if (keys_.keyWaiting()) break;
    waiter_.waitUntil(platform::kForever);
  }
  const std::uint8_t key = *keys_.take();
  // An extended key comes as two bytes. The second is returned before the counters, so the key
  // counts once and a scan code equal to kEsc is not taken for Esc.
  if (scanCodeNext_) {
    scanCodeNext_ = false;
    return key;
  }
  ++keysRead_;
  if (key == platform::keys::kExtended) scanCodeNext_ = true;
  if (key == platform::keys::kEsc) ++escapesRead_;
  return key;
}

bool Console::keyWaiting() {
  dropWatchedKey();
  if (!keys_.keyWaiting()) {
    // The watched key may arrive during this glance, so it is looked for again before answering.
    waiter_.glance();
    dropWatchedKey();
  }
  return keys_.keyWaiting();
}

// Takes no key and leaves the watch of dropWatchedKey() as it is.
bool Console::keyAmongWaiting(std::uint8_t key) {
  waiter_.glance();
  return keys_.holds(key);
}

void Console::startTone(int hertz) { speaker_.startTone(hertz); }

void Console::stopTone() { speaker_.stopTone(); }

// The wait may end before the deadline, for a key say, so the clock is asked again each time; keys
// are left unread.
void Console::pauseMs(platform::Milliseconds duration) {
  const platform::TimePoint deadline = clock_.now() + duration;
  while (clock_.now() < deadline) waiter_.waitUntil(deadline);
}

Date Console::todayDate() const {
  const auto now = clock_.localNow();
  return {now.year, now.month, now.day, now.dayOfWeek};
}

TimeOfDayValue Console::timeOfDay() const {
  const auto now = clock_.localNow();
  return {now.hour, now.minute, now.second, now.hundredths};
}

// With the window's corner at column 10, row 5, cursor (3, 2) lands on column 12, row 6.
void Console::syncHardwareCursor() {
  video_.setCursor(window_.x1 + cursorX_ - 1, window_.y1 + cursorY_ - 1);
}

}  // namespace rookline::tui
