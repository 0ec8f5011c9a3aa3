/*
 * Drives the keyboard routines of the text interface with scripted keys, a fake clock and an
 * in-memory screen, then checks the returned key, the caller's variable and the cells drawn. The
 * input is queued in m.script before the routine is called, because the call does not return until
 * it has its answer. Keys, pauses and callbacks take effect in the order queued, so a callback
 * placed between two keys sees the screen in the middle of editing. Mind the argument order in the
 * checks: cells takes the row first, ch and attr the column first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Headless.h"
#include "tui/Keyboard.h"

namespace rookline::tui {
namespace {

using testing::HeadlessToolkit;

// Scan codes, which reach the reader as the second byte after a 0. The same number typed as an
// ordinary code is something else: 0x48 is the letter H, but as a scan code it is Up.
constexpr std::uint8_t kHome = 0x47, kUp = 0x48, kLeft = 0x4B, kRight = 0x4D, kEnd = 0x4F,
                       kIns = 0x52, kDel = 0x53, kF1 = 0x3B, kF10 = 0x44, kPgUp = 0x49;

// One scripted key: an ordinary code, or an extended key's scan code.
struct Key {
  std::uint8_t code;
  bool extended = false;
};
// Marks a scan code as extended, so that a case table can mix X(kUp) with a plain {13}.
Key X(std::uint8_t scanCode) {
  return {scanCode, true};
}

void Script(HeadlessToolkit& m, const std::vector<Key>& keys) {
  // Adds to the end of the script, so a test can queue keys, then a callback, then more keys.
  for (const Key& k : keys) k.extended ? m.script.extended(k.code) : m.script.key(k.code);
}
std::vector<Key> Typed(std::string_view text) {
  std::vector<Key> keys;
  for (const char c : text) keys.push_back({std::uint8_t(c)});
  return keys;
}
// Joins editing keys and typed text in one case. A bare braced list cannot be an operand of +, so
// those cases spell out std::vector<Key>.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ReadCommandKey, TranslatesExtendedKeysAndTellsCommandsFromTypedLetters) {
  // The letter alone is ambiguous: F1 and a typed 1 both give '1', Up and a typed U both give 'U'.
  // Only the returned bool tells them apart, so both results are checked.
  struct Case {
    Key key;
    bool command;
    std::uint8_t letter;
  } cases[] = {{X(kF1), true, '1'},  {X(kF10), true, '0'},  {X(kHome), true, 'H'},
               {X(kUp), true, 'U'},  {X(kPgUp), true, '^'}, {X(kLeft), true, 'L'},
               {X(kEnd), true, 'E'}, {X(0x51), true, '/'},  {X(kIns), true, '+'},
               {X(kDel), true, '-'}, {X(0x50), true, 'D'},  {X(0x85), true, 0},  // F11: no letter
               {{27}, true, 27},     {{13}, true, 13},      {{8}, true, 8},
               {{'U'}, false, 'U'},  {{'1'}, false, '1'},   {{0x82}, false, 0x82}};
  for (const Case& c : cases) {
    HeadlessToolkit m;
    Script(m, {c.key});
    // No case expects 0xAA, so the 0 for F11 shows that key is written even when the command has
    // no letter.
    std::uint8_t key = 0xAA;
    EXPECT_EQ(ReadCommandKey(m.toolkit, key), c.command) << int(c.key.code);
    EXPECT_EQ(key, c.letter) << int(c.key.code);
    EXPECT_FALSE(m.keys.keyWaiting()) << "the scan code is consumed";
  }
}

TEST(EditLine, EditingCases) {
  // Editing starts in overwrite mode with the cursor on the first character. Backspace from the
  // end shows the steps: on "abc" three Rights reach the end, two Backspaces leave "a", and Z
  // makes "aZ". Typing that does not fit depends on the mode: overwriting ignores it past the last
  // position, inserting pushes the last character out.
  struct Case {
    const char* name;
    std::string start;
    int width;
    // Del switches to inserting just as Ins does and deletes nothing: Right, Del, X, Y on "abc"
    // gives "aXYbc". In the control-key case the string literal is split before the b, because b
    // is a hex digit and would otherwise be read as part of the \x9E escape.
    std::vector<Key> keys;
    std::string result;
    std::uint8_t endKey;
  } cases[] = {
      {"cursor starts on the first position: overwrite replaces from the start", "abcde", 5,
       Typed("XY\r"), "XYcde", 13},
      {"overwrite on the last position replaces the last character; beyond it typing is ignored",
       "abcde", 5, std::vector<Key>{X(kRight), X(kRight), X(kRight), X(kRight)} + Typed("ZQ\r"),
       "abcdZ", 13},
      {"insert into a full field drops the last character", "abcde", 5,
       std::vector<Key>{X(kIns)} + Typed("X\r"), "Xabcd", 13},
      {"insert in the middle of a short text", "abc", 6,
       std::vector<Key>{X(kRight), X(kDel)} + Typed("XY\r"), "aXYbc", 13},
      {"Ins toggles back to overwrite", "abc", 6, std::vector<Key>{X(kIns), X(kIns)} + Typed("X\r"),
       "Xbc", 13},
      {"Right stops at the end of the text, not of the field", "ab", 6,
       std::vector<Key>{X(kRight), X(kRight), X(kRight), X(kRight)} + Typed("X\r"), "abX", 13},
      {"Left moves back, not past the start", "abc", 6,
       std::vector<Key>{X(kRight), X(kRight), X(kLeft), X(kLeft), X(kLeft), X(kRight)} +
           Typed("X\r"),
       "aXc", 13},
      {"Backspace deletes left of the cursor; at the start it does nothing", "abc", 6,
       std::vector<Key>{{8}, X(kRight), X(kRight), X(kRight), {8}, {8}} + Typed("Z\r"), "aZ", 13},
      {"Esc returns 27 and keeps what was typed", "abc", 6, Typed("Z") + std::vector<Key>{{27}},
       "Zbc", 27},
      {"Home, End, Up and function keys end editing with their letter",
       "ab",
       6,
       {X(kHome)},
       "ab",
       'H'},
      {"End", "ab", 6, {X(kEnd)}, "ab", 'E'},
      {"Up", "ab", 6, {X(kUp)}, "ab", 'U'},
      {"F10", "ab", 6, {X(kF10)}, "ab", '0'},
      {"typed letters and digits that match command letters never end editing", "", 8,
       Typed("HUE1\r"), "HUE1", 13},
      {"PgUp and keys without a letter do nothing", "ab", 6,
       std::vector<Key>{X(kPgUp), X(0x85)} + Typed("Z\r"), "Zb", 13},
      // A field's text is shown on the other station (names in the status
      // panel): control codes and the line's colour codes are refused.
      {"control keys and the colour-code glyphs are refused", "", 8,
       Typed("a\x18\x07\x01\x1A\x9D\x9E" "b\r"), "ab", 13},
      {"every other glyph is taken", "", 8, Typed("\x9C\x7F\x82\xFF\r"), "\x9C\x7F\x82\xFF", 13},
  };
  for (const Case& c : cases) {
    // A new machine for each case, so that neither unread keys nor old screen contents carry over.
    HeadlessToolkit m;
    Script(m, c.keys);
    std::string text = c.start;
    // The position is column 10, row 5, so a field of width 6 covers columns 10 to 15.
    const std::uint8_t end = EditLine(m.toolkit, text, c.width, 10, 5);
    EXPECT_EQ(text, c.result) << c.name;
    EXPECT_EQ(end, c.endKey) << c.name;
    // The field ends up showing the text, with blanks instead of placeholders.
    EXPECT_EQ(m.cells(5, 10, 10 + c.width - 1), text + std::string(c.width - text.size(), ' '))
        << c.name;
  }
}

TEST(EditLine, PlaceholdersFillTheFieldWhileEditingAndBackspaceRedrawsTheTail) {
  HeadlessToolkit m;
  // With the window's corner at column 3, row 4, the field position 2, 2 becomes screen column 4,
  // row 5. Seven cells from there end at column 10.
  m.console.setOutputWindow(3, 4, 40, 10);  // the field is window-relative
  const std::string squares(3, char(kPlaceholder));
  std::vector<std::string> seen;
  const auto look = [&] { seen.push_back(m.cells(5, 4, 10)); };
  // Runs while EditLine is waiting for its first key, which is the only time the untouched field
  // can be seen with its placeholders.
  m.script.call(look);
  Script(m, {X(kRight), {8}});
  m.script.call(look);
  Script(m, {{'\r'}});
  std::string text = "abcd";
  EditLine(m.toolkit, text, 7, 2, 2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "abcd" + squares);
  // Backspace removed the a, so the tail moved one cell left and the freed cell at the end turned
  // into a fourth placeholder.
  EXPECT_EQ(seen[1], "bcd" + squares + char(kPlaceholder));
  EXPECT_EQ(m.cells(5, 4, 10), "bcd    ");
  EXPECT_EQ(text, "bcd");
}

// An offered text: the first character typed replaces it and the field
// shows placeholders behind what is typed; an editing key keeps it.
TEST(EditLine, OfferedTextIsReplacedByTypingAndKeptByEditingKeys) {
  // Enough for the shortest midway text: "xy" and five squares fill the width of 7. Longer texts
  // take a part of it, as "abcd" does with three.
  const std::string squares(5, char(kPlaceholder));
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::string result;
    std::string midway;  // the field after the keys before Enter
  } cases[] = {
      {"typing replaces", Typed("xy"), "xy", "xy" + squares},
      {"Enter keeps", {}, "abcd", "abcd" + squares.substr(0, 3)},
      {"Right, then typing edits", std::vector<Key>{X(kRight)} + Typed("X"), "aXcd",
       "aXcd" + squares.substr(0, 3)},
      {"Backspace at the start, then typing edits", std::vector<Key>{{8}} + Typed("X"), "Xbcd",
       "Xbcd" + squares.substr(0, 3)},
      {"Ins, then typing inserts", std::vector<Key>{X(kIns)} + Typed("X"), "Xabcd",
       "Xabcd" + squares.substr(0, 2)},
      // Home and End move in such a field, rather than ending it.
      {"End, then typing appends", std::vector<Key>{X(kEnd)} + Typed("X"), "abcdX",
       "abcdX" + squares.substr(0, 2)},
      {"End, Home, then typing edits from the start",
       std::vector<Key>{X(kEnd), X(kHome)} + Typed("X"), "Xbcd", "Xbcd" + squares.substr(0, 3)},
      {"Right, Right, Home, then typing edits from the start",
       std::vector<Key>{X(kRight), X(kRight), X(kHome)} + Typed("XY"), "XYcd",
       "XYcd" + squares.substr(0, 3)},
  };
  for (const Case& c : cases) {
    HeadlessToolkit m;
    Script(m, c.keys);
    std::string midway;
    // Looks at the field before Enter is read, since ending the edit replaces the placeholders
    // with blanks.
    m.script.call([&] { midway = m.cells(5, 10, 16); });
    m.script.key('\r');
    std::string text = "abcd";
    // Without this last argument typing xy over "abcd" would overwrite and give "xycd", and Home
    // or End would end the edit with its letter.
    EditLine(m.toolkit, text, 7, 10, 5, OfferedText::ReplaceWhenTyping);
    EXPECT_EQ(text, c.result) << c.name;
    EXPECT_EQ(midway, c.midway) << c.name;
  }
}

TEST(EditNumber, ParsesDecimalAndHexKeepsLow16BitsAndReopensOnBadText) {
  // The wrapped value is worked out as 99999 - 65536 = 34463, which as a signed 16-bit number is
  // 34463 - 65536 = -31073. A refused text reopens with the cursor on its first character: "-"
  // then Enter is refused, and the 4 overwrites the minus sign. That is also why the other cases
  // press Right before Backspace.
  struct Case {
    std::int16_t start;
    std::vector<Key> keys;
    std::int16_t result;
    // The key that ended the last, accepted edit. In the 12a case Esc ended the refused text, but
    // the result is the 13 of the later Enter.
    std::uint8_t endKey;
    std::string shown;  // the field afterwards, width 6
  } cases[] = {
      {0, Typed("\r"), 0, 13, "     0"},        // 0 shows as an empty field, empty gives 0
      {2400, Typed("\r"), 2400, 13, "  2400"},  // Enter keeps the value shown
      {0, Typed("$1F\r"), 31, 13, "    31"},
      {0, Typed("$ff\r"), 255, 13, "   255"},
      {0, Typed("99999\r"), -31073, 13, "-31073"},  // its low 16 bits
      {0, Typed("-5\r"), -5, 13, "    -5"},
      {0, Typed("+7") + std::vector<Key>{X(kUp)}, 7, 'U', "     7"},
      {-12, Typed("\r"), -12, 13, "   -12"},
      // 12a is refused: the field reopens whatever ended it, until the text
      // is valid or empty.
      {0, Typed("12a") + std::vector<Key>{{27}, X(kRight), X(kRight), X(kRight), {8}, {13}}, 12, 13,
       "    12"},
      {0, Typed("$") + std::vector<Key>{{13}, X(kRight), {8}, {27}}, 0, 27, "     0"},
      {0, Typed("-") + std::vector<Key>{{13}, {'4'}, {13}}, 4, 13, "     4"},
      {0, Typed("1 ") + std::vector<Key>{{13}, X(kRight), X(kRight), {8}, {13}}, 1, 13, "     1"},
  };
  for (const Case& c : cases) {
    HeadlessToolkit m;
    Script(m, c.keys);
    std::int16_t number = c.start;
    const std::uint8_t end = EditNumber(m.toolkit, number, 6, 20, 3);
    EXPECT_EQ(number, c.result) << int(c.start) << " -> " << c.shown;
    EXPECT_EQ(end, c.endKey) << c.shown;
    EXPECT_EQ(m.cells(3, 20, 25), c.shown);
    // Had a refused text been accepted, the keys meant for the reopened field would still be
    // waiting here.
    EXPECT_TRUE(m.script.scriptDone()) << c.shown;
  }
}

TEST(EditChar, KeepsTheOldLetterOnEnterUpperCasesAndTakesExtendedKeysAsZero) {
  HeadlessToolkit m;
  // Three calls share this script and take one key each: Enter, then p, then Up.
  m.script.keys("\rp");
  m.script.extended(kUp);
  char method = 'T';
  EditChar(m.toolkit, method, 29, 9);
  EXPECT_EQ(method, 'T');
  EXPECT_EQ(m.ch(29, 9), 'T');
  EditChar(m.toolkit, method, 29, 9);
  EXPECT_EQ(method, 'P');
  EXPECT_EQ(m.ch(29, 9), 'P');
  EditChar(m.toolkit, method, 29, 9);
  EXPECT_EQ(method, 0);
  // EditChar takes only the 0 of an extended key, so its caller has to read the scan code that
  // follows.
  EXPECT_EQ(m.console.getKey(), kUp) << "the scan code is the next key read";
  EXPECT_EQ(m.console.cursorColumn(), 29);
}

// A count below one has to be caught before a string is built from it, as -3 converted to an
// unsigned length would be enormous.
TEST(PlaceholderRun, IsCappedAndEmptyBelowOne) {
  EXPECT_EQ(PlaceholderRun(0), "");
  EXPECT_EQ(PlaceholderRun(-3), "");
  EXPECT_EQ(PlaceholderRun(3), std::string(3, char(0xFE)));
  EXPECT_EQ(PlaceholderRun(200).size(), 80u);
}

TEST(ReadKeyWithClock, KeepsTheHeadingClockOnTheFakeClock) {
  // The hour after midnight is shown as 0 and noon as 12, so only hours from 13 on have 12 taken
  // off. Minutes are padded to two digits, hours are not.
  struct Case {
    int hour, minute;
    const char* shown;
  } cases[] = {
      {0, 15, "0:15:00 am"}, {12, 0, "12:00:00 pm"}, {13, 0, "1:00:00 pm"}, {9, 5, "9:05:00 am"}};
  for (const Case& c : cases) {
    HeadlessToolkit m;
    m.clock.setLocal({1991, 3, 7, 4, c.hour, c.minute, 0, 0});
    // Bright yellow on blue. Clearing the intensity bit 0x08 gives the 0x16 expected for the
    // clock, and the cursor is put far from row 2 so that a failure to restore it would show.
    m.console.setTextAttribute(0x1E);
    m.console.moveCursor(7, 12);
    m.script.key('x');
    EXPECT_EQ(ReadKeyWithClock(m.toolkit), 'x');
    EXPECT_EQ(m.rowText(2), std::string(68, ' ') + c.shown) << c.shown;
    EXPECT_EQ(m.attr(69, 2), 0x16) << "drawn with the intensity bit off";
    EXPECT_EQ(m.console.cursorColumn(), 7);
    EXPECT_EQ(m.console.cursorRow(), 12);
    EXPECT_EQ(m.console.textAttribute(), 0x1E) << "bright again on return";
  }
}

TEST(ReadKeyWithClock, TicksOncePerSecondWhileWaitingAndOnlyInWindowsReachingColumn80) {
  HeadlessToolkit m;
  m.clock.setLocal({1991, 3, 7, 4, 23, 59, 58, 50});
  const auto start = m.clock.now();
  std::vector<std::string> seen;
  m.script.pause(std::chrono::milliseconds(400));
  m.script.call([&] { seen.push_back(m.cells(2, 69, 80)); });
  m.script.pause(std::chrono::milliseconds(2000));
  m.script.key('k');
  EXPECT_EQ(ReadKeyWithClock(m.toolkit), 'k');
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "11:59:58 pm ");  // 0.4 s later the second has not changed
  // At 2.4 seconds the time has passed midnight. The new text is one character shorter than
  // "11:59:58 pm", so the cell that held the final m must be blanked.
  EXPECT_EQ(m.cells(2, 69, 80), "0:00:00 am  ");
  EXPECT_EQ(m.clock.now() - start, std::chrono::milliseconds(2400));

  HeadlessToolkit narrow;
  narrow.clock.setLocal({1991, 3, 7, 4, 10, 0, 0, 0});
  // One column short of the right edge is enough to keep the clock from being drawn.
  narrow.console.setOutputWindow(1, 1, 79, 25);
  narrow.script.key('k');
  ReadKeyWithClock(narrow.toolkit);
  EXPECT_EQ(narrow.rowText(2), "");
  // The state is still taken, so a wider window later draws on the next change only.
  EXPECT_EQ(narrow.toolkit.clock.hour, 10);
}

TEST(ReadKeyWithClock, WakesOnceASecondWhileTheClockIsDrawnAndNotAtAllWithoutIt) {
  for (const bool drawn : {true, false}) {
    HeadlessToolkit m;
    m.clock.setLocal({1991, 3, 7, 4, 10, 0, 0, 30});
    if (!drawn) m.console.setOutputWindow(1, 1, 79, 25);
    std::size_t before = 0, after = 0;
    // The two callbacks enclose just the pause, so waits before it or for the final key are not
    // counted.
    m.script.call([&] { before = m.script.waits(); });
    m.script.pause(std::chrono::seconds(10));
    m.script.call([&] { after = m.script.waits(); });
    m.script.key('k');
    EXPECT_EQ(ReadKeyWithClock(m.toolkit), 'k');
    // Two waits bring the pause and the step after it; where the clock is
    // drawn, it wakes once a second besides.
    if (drawn) {
      // Nine or ten clock wake-ups in the ten seconds, added to the two waits, make 11 or 12.
      EXPECT_GE(after - before, 11u);
      EXPECT_LE(after - before, 12u);
      EXPECT_EQ(m.cells(2, 69, 80), "10:00:10 am ");
    } else {
      EXPECT_EQ(after - before, 2u) << "nothing on the screen changes, nothing wakes";
    }
  }
}

TEST(ReadKeyWithClock, ADryScriptFailsInsteadOfHanging) {
  HeadlessToolkit m;
  // The clock could go on ticking for ever with no key to come, so the exception has to pass out
  // through the waiting loop.
  EXPECT_THROW(ReadKeyWithClock(m.toolkit), testing::ScriptExhausted);
}

}  // namespace
}  // namespace rookline::tui
