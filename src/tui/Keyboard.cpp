#include "tui/Keyboard.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

#include "platform/event/Waiter.h"
#include "platform/pc/Keys.h"

namespace rookline::tui {
namespace {

namespace keys = platform::keys;
namespace scan = platform::scan;

struct CommandLetter {
  std::uint8_t scanCode;
  std::uint8_t letter;
};

// The extended keys that forms, menus and the Yes/No chooser act on.
constexpr std::array<CommandLetter, 20> kCommandLetters = {{
    {scan::kF1, '1'},     {scan::kF2, '2'},       {scan::kF3, '3'},     {scan::kF4, '4'},
    {scan::kF5, '5'},     {scan::kF6, '6'},       {scan::kF7, '7'},     {scan::kF8, '8'},
    {scan::kF9, '9'},     {scan::kF10, '0'},      {scan::kHome, 'H'},   {scan::kUp, 'U'},
    {scan::kPageUp, '^'}, {scan::kLeft, 'L'},     {scan::kRight, 'R'},  {scan::kEnd, 'E'},
    {scan::kDown, 'D'},   {scan::kPageDown, '/'}, {scan::kInsert, '+'}, {scan::kDelete, '-'},
}};

// In a form Home and End leave the field with their letter, as Up and Down
// do; in a field with an offered text, which stands alone, they move.
bool EndsEditing(std::uint8_t key, bool homeAndEndMove) {
  if (key == 'H' || key == 'E') return !homeAndEndMove;
  return key == 'U' || key == 'D' || key == keys::kEnter || key == keys::kEsc ||
         (key >= '0' && key <= '9');
}

// Whether a form heading's clock is drawn: only when the output window
// reaches the screen's right edge.
bool HeadingClockShown(const Console& console) {
  return console.outputWindowCorners().x2 == 80;
}

// Draws the time of day at column 69 of the heading row when the output
// window reaches the screen's right edge; the cursor goes back where it was.
void UpdateHeadingClock(Toolkit& toolkit, const TimeOfDayValue& now) {
  Console& console = toolkit.console;
  HeadingClock& shown = toolkit.clock;
  if (now.hour == shown.hour && now.minute == shown.minute && now.second == shown.second) return;
  console.brightOff();
  const int column = console.cursorColumn();
  const int row = console.cursorRow();
  shown = {now.hour, now.minute, now.second};
  const char* suffix = now.hour > 11 ? " pm" : " am";
  const int hour = now.hour > 12 ? now.hour - 12 : now.hour;
  if (HeadingClockShown(console)) {
    std::string text = std::to_string(hour) + ':';
    if (now.minute < 10) text += '0';
    text += std::to_string(now.minute) + ':';
    if (now.second < 10) text += '0';
    text += std::to_string(now.second) + suffix;
    console.moveCursor(69, 2);
    console.writeText(text);
    console.clearLineEnd();
  }
  console.moveCursor(column, row);
}

// Parses a number field: leading spaces, then an optional sign and decimal
// digits, or '$' and hexadecimal digits. Only the low 16 bits are kept, so
// arithmetic runs modulo 2^16 and long texts cannot overflow.
bool ParseNumberField(const std::string& text, std::int16_t& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::uint16_t accumulated = 0;
  bool negative = false;
  std::size_t digitsStart;
  if (i < text.size() && text[i] == '$') {
    digitsStart = ++i;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      int digit;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      else
        return false;
      accumulated = std::uint16_t(accumulated * 16u + unsigned(digit));
    }
  } else {
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    digitsStart = i;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (c < '0' || c > '9') return false;
      accumulated = std::uint16_t(accumulated * 10u + unsigned(c - '0'));
    }
  }
  if (i == digitsStart) return false;
  if (negative) accumulated = std::uint16_t(0u - accumulated);
  value = std::int16_t(accumulated);
  return true;
}

}  // namespace

std::uint8_t ReadKeyWithClock(Toolkit& toolkit) {
  Console& console = toolkit.console;
  while (!console.keyWaiting()) {
    const TimeOfDayValue now = console.timeOfDay();
    UpdateHeadingClock(toolkit, now);
    // Sleep until the next second begins or a key arrives; never spin. A
    // clock that is not drawn (the window stops short of the right edge)
    // needs no waking: only a key changes the screen then.
    const auto untilNextSecond = std::chrono::milliseconds(10 * (100 - now.hundredths));
    const platform::TimePoint deadline = HeadingClockShown(console)
                                             ? console.clock().now() + untilNextSecond
                                             : platform::kForever;
    if (console.keyWaiting()) break;
    console.waiter().waitUntil(deadline);
  }
  console.brightOn();
  return console.getKey();
}

bool ReadCommandKey(Toolkit& toolkit, std::uint8_t& key) {
  const std::uint8_t first = ReadKeyWithClock(toolkit);
  if (first == keys::kExtended && toolkit.console.keyWaiting()) {
    const std::uint8_t scanCode = toolkit.console.getKey();
    // An extended key without a letter is a command key that no caller acts
    // on: it reads as 0 rather than repeating the previous key.
    key = 0;
    for (const auto& entry : kCommandLetters)
      if (entry.scanCode == scanCode) key = entry.letter;
    return true;
  }
  key = first;
  return first == keys::kEsc || first == keys::kEnter || first == keys::kBackspace;
}

std::uint8_t EditLine(Toolkit& toolkit, std::string& text, int width, int column, int row,
                      OfferedText offered) {
  Console& console = toolkit.console;
  const std::size_t fieldWidth = width > 0 ? std::size_t(width) : 0;
  if (text.size() > 80) text.resize(80);
  std::size_t pos = 0;  // field positions before the cursor
  bool insert = false;
  const bool homeAndEndMove = offered == OfferedText::ReplaceWhenTyping;
  bool replaceWhenTyping = offered == OfferedText::ReplaceWhenTyping;
  console.moveCursor(column, row);
  console.writeText(PlaceholderRun(width));
  console.moveCursor(column, row);
  console.writeText(text);

  std::uint8_t key = 0;
  for (;;) {
    console.moveCursor(column + int(pos), row);
    const bool command = ReadCommandKey(toolkit, key);
    if (!command && !IsTextKey(key)) continue;  // refused: it would not show as typed
    if (!command && replaceWhenTyping) {
      text.clear();
      pos = 0;
      console.moveCursor(column, row);
      console.writeText(PlaceholderRun(width));
      console.moveCursor(column, row);
    }
    replaceWhenTyping = false;  // only the first key may replace the text
    if (!command) {
      if (pos < fieldWidth) {
        if (insert && text.size() >= fieldWidth) text.pop_back();
        ++pos;
        if (!insert && text.size() >= pos) text.erase(pos - 1, 1);
        text.insert(std::min(pos - 1, text.size()), 1, char(key));
        if (insert)
          console.writeText(std::string_view(text).substr(pos - 1));
        else
          console.writeChar(key);
      }
    } else {
      if (key == keys::kBackspace && pos > 0) {
        text.erase(pos - 1, 1);
        console.writeChar(keys::kBackspace);
        console.writeText(std::string_view(text).substr(pos - 1, fieldWidth));
        console.writeChar(kPlaceholder);
        --pos;
      } else if (key == '+' || key == '-') {
        insert = !insert;
      } else if (key == 'L' && pos > 0) {
        --pos;
      } else if (key == 'R' && text.size() > pos) {
        ++pos;
      } else if (key == 'H' && homeAndEndMove) {
        pos = 0;
      } else if (key == 'E' && homeAndEndMove) {
        pos = std::min(text.size(), fieldWidth);
      }
      if (EndsEditing(key, homeAndEndMove)) break;
    }
  }
  console.moveCursor(column, row);
  console.writeText(text);
  if (text.size() < fieldWidth) console.writeText(std::string(fieldWidth - text.size(), ' '));
  return key;
}

std::uint8_t EditNumber(Toolkit& toolkit, std::int16_t& number, int width, int column, int row) {
  std::string text = number == 0 ? std::string() : std::to_string(number);
  std::uint8_t key;
  for (;;) {
    key = EditLine(toolkit, text, width, column, row);
    std::int16_t value = 0;
    const bool valid = ParseNumberField(text, value);
    number = valid ? value : 0;
    if (valid || text.empty()) break;
  }
  toolkit.console.moveCursor(column, row);
  toolkit.console.writeNumber(number, width);
  return key;
}

void EditChar(Toolkit& toolkit, char& ch, int column, int row) {
  Console& console = toolkit.console;
  const char old = ch;
  console.moveCursor(column, row);
  console.writeChar(std::uint8_t(ch));
  console.moveCursor(column, row);
  ch = char(console.getKey());
  if (ch == char(keys::kEnter)) ch = old;
  if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  console.moveCursor(column, row);
  console.writeChar(std::uint8_t(ch));
  console.moveCursor(column, row);
}

std::string PlaceholderRun(int count) {
  if (count < 1) return {};
  return std::string(std::size_t(std::min(count, 80)), char(kPlaceholder));
}

}  // namespace rookline::tui
