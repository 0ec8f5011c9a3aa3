#pragma once
// The PC text console services over video memory: an output window with its
// own cursor, the current attribute, text output with the PC's control codes,
// the keyboard, pauses, tones, and the date and time of day.
//
// Positions are 1-based. The output window is a screen rectangle to which
// the cursor and all output are relative.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/event/Time.h"

namespace rookline::platform {
class Clock;
class KeyBuffer;
class Speaker;
class VideoMemory;
class Waiter;
}  // namespace rookline::platform

namespace rookline::tui {

struct WindowCorners {
  int x1 = 1, y1 = 1, x2 = 80, y2 = 25;
  int width() const { return x2 - x1 + 1; }
  int height() const { return y2 - y1 + 1; }
};

struct Date {
  int year, month, day, dayOfWeek;
};

struct TimeOfDayValue {
  int hour, minute, second, hundredths;
};

class Console {
 public:
  Console(platform::VideoMemory& video, platform::KeyBuffer& keys, platform::Waiter& waiter,
          const platform::Clock& clock, platform::Speaker& speaker);

  // Window and cursor.
  void setOutputWindow(int x1, int y1, int x2, int y2);
  WindowCorners outputWindowCorners() const { return window_; }
  void clearWindow();
  void clearLineEnd();
  void moveCursor(int x, int y);
  int cursorColumn() const { return cursorX_; }
  int cursorRow() const { return cursorY_; }

  // Attribute: bits 0-3 foreground, 4-6 background, 7 blink.
  void setTextColour(int colour);
  void setBackground(int colour);
  void brightOn() { attribute_ |= 0x08; }
  void brightOff() { attribute_ &= std::uint8_t(~0x08); }
  std::uint8_t textAttribute() const { return attribute_; }
  void setTextAttribute(std::uint8_t attribute) { attribute_ = attribute; }

  // Output at the cursor in the current attribute. Codes 7 (bell), 8 (left,
  // not past the edge), 10 (down, scrolling at the bottom) and 13 (first
  // column) act; every other byte is shown as its glyph. Past the right edge
  // output wraps; below the bottom row the window scrolls up.
  void writeChar(std::uint8_t ch);
  void writeText(std::string_view text);
  void writeNumber(long value, int width = 0);
  void writeLineEnd();
  void writeLine(std::string_view text) {
    writeText(text);
    writeLineEnd();
  }

  // Keyboard: GetKey waits; an extended key gives 0 and then its scan code.
  std::uint8_t getKey();
  bool keyWaiting();
  // The next key the player presses is dropped when it is `key`, as if it
  // had not been typed; any other key (an extended one too) ends the
  // watch. For the closing bracket a player types after a command that
  // closes by itself: whatever reads the keys next, a loop or a dialog,
  // never sees it.
  void dropNextKeyIf(std::uint8_t key) { droppable_ = key; }
  // True when this key waits to be read, behind others or not: how a loop
  // that is not reading the keyboard still hears the player's Esc.
  bool keyAmongWaiting(std::uint8_t key);
  // How many keys getKey has given (an extended key counts once), and how
  // many of them were Esc: how a loop tells that the player answered
  // whatever a command opened, and with Esc.
  std::uint64_t keysRead() const { return keysRead_; }
  std::uint64_t escapesRead() const { return escapesRead_; }

  void pauseMs(platform::Milliseconds duration);
  void startTone(int hertz);
  void stopTone();

  Date todayDate() const;
  TimeOfDayValue timeOfDay() const;

  platform::VideoMemory& video() { return video_; }
  const platform::VideoMemory& video() const { return video_; }
  platform::Waiter& waiter() { return waiter_; }
  platform::KeyBuffer& keys() { return keys_; }
  const platform::Clock& clock() const { return clock_; }

 private:
  void dropWatchedKey();
  void lineFeed();
  void scrollUp();
  void syncHardwareCursor();

  platform::VideoMemory& video_;
  platform::KeyBuffer& keys_;
  platform::Waiter& waiter_;
  const platform::Clock& clock_;
  platform::Speaker& speaker_;
  WindowCorners window_{};
  std::optional<std::uint8_t> droppable_;  // see dropNextKeyIf
  int cursorX_ = 1;  // window-relative
  int cursorY_ = 1;
  std::uint8_t attribute_ = 0x07;
  std::uint64_t keysRead_ = 0;
  std::uint64_t escapesRead_ = 0;
  bool scanCodeNext_ = false;  // the last key given was an extended key's 0
};

}  // namespace rookline::tui
