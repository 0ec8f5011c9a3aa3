// The terminal writer's output, fed through a real terminal emulator
// (libvterm), shows exactly what video memory holds.
#include <gtest/gtest.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "platform/terminal/Cp437.h"
#include "platform/terminal/TerminalDisplay.h"
#include "platform/terminal/TerminalScreen.h"
#include "support/FakeClock.h"

namespace rookline::platform {

using ::rookline::testing::FakeClock;
namespace {

// A terminal emulator in memory.
class Emulator {
 public:
  Emulator(int rows, int columns) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  VTermScreenCell cell(int column, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  VTermPos cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

// The writer writing into a file, and an emulator reading it.
struct Terminal {
  Terminal(const char* type, TerminalSize size) : emulator(size.rows, size.columns) {
    std::string error;
    screen = TerminalScreen::open(out, in, type, size, error);
    EXPECT_TRUE(screen) << error;
  }
  ~Terminal() {
    screen.reset();
    std::fclose(out);
    std::fclose(in);
  }
  // What the writer wrote since the last call goes through the emulator.
  std::string pump() {
    std::fflush(out);
    std::string bytes;
    char buffer[4096];
    for (;;) {
      const ssize_t n = pread(fileno(out), buffer, sizeof buffer, readSoFar);
      if (n <= 0) break;
      bytes.append(buffer, std::size_t(n));
      readSoFar += n;
    }
    emulator.feed(bytes);
    return bytes;
  }

  std::FILE* out = std::tmpfile();
  std::FILE* in = std::fopen("/dev/null", "r");
  off_t readSoFar = 0;
  Emulator emulator;
  std::unique_ptr<TerminalScreen> screen;
};

// What a terminal should show for a PC attribute, worked out here rather
// than by the code under test: PC colours 0-7 are black, blue, green, cyan,
// red, magenta, brown, light grey; terminal colours 0-7 are black, red,
// green, yellow, blue, magenta, cyan, white.
CellStyle Expected(std::uint8_t attribute, int colours) {
  constexpr int kTerminalColourOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int fg = attribute & 0x0F, bg = (attribute >> 4) & 7;
  CellStyle style;
  style.blink = attribute & 0x80;
  style.background = kTerminalColourOfPc[bg];
  if (colours == 16) {
    style.foreground = kTerminalColourOfPc[fg & 7] + (fg & 8);
  } else {
    style.foreground = kTerminalColourOfPc[fg & 7];
    style.bold = fg & 8;
  }
  return style;
}

// The colour number a cell shows; -1 for the terminal's own default colour,
// which the screen never leaves to chance.
int ColourIndex(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
    return -1;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -2;
}

// Every cell of the emulator against video memory: glyph, colours, bold,
// blink; the cursor; and blank beyond the 80x25 screen. Returns a
// description of the first few differences.
std::string Differences(const Emulator& emulator, const VideoMemory& video, int colours,
                        TerminalSize size) {
  std::ostringstream out;
  int count = 0;
  auto report = [&](int column, int row, const std::string& what) {
    if (++count <= 5) out << "(" << column << "," << row << ") " << what << "; ";
  };
  for (int row = 1; row <= size.rows; ++row)
    for (int column = 1; column <= size.columns; ++column) {
      const VTermScreenCell cell = emulator.cell(column, row);
      const char32_t shown = cell.chars[0] ? cell.chars[0] : U' ';
      if (!VideoMemory::onScreen(column, row)) {
        if (shown != U' ') report(column, row, "not blank outside the screen");
        continue;
      }
      const std::uint8_t ch = video.charAt(column, row);
      const std::uint8_t attr = video.attrAt(column, row);
      const CellStyle style = Expected(attr, colours);
      if (shown != cp437Glyph(ch) || cell.width != 1)
        report(column, row, "byte " + std::to_string(ch) + " shown as U+" + std::to_string(shown));
      const int fg = ColourIndex(cell.fg, true);
      const int bg = ColourIndex(cell.bg, false);
      if (fg != style.foreground || bg != style.background)
        report(column, row,
               "attribute " + std::to_string(attr) + " shown as colours " + std::to_string(fg) +
                   " on " + std::to_string(bg));
      if (bool(cell.attrs.blink) != style.blink || bool(cell.attrs.bold) != style.bold)
        report(column, row, "attribute " + std::to_string(attr) + " with wrong blink or bold");
    }
  const VTermPos cursor = emulator.cursor();
  if (cursor.col + 1 != video.cursorColumn() || cursor.row + 1 != video.cursorRow())
    report(cursor.col + 1, cursor.row + 1, "cursor not where video memory has it");
  if (count > 5) out << "and " << count - 5 << " more";
  return out.str();
}

TEST(TerminalScreen, RefusesTerminalTypesItCannotDrive) {
  std::FILE* out = std::tmpfile();
  std::FILE* in = std::fopen("/dev/null", "r");
  for (const char* type : {"no-such-terminal", "dumb"}) {
    std::string error;
    EXPECT_FALSE(TerminalScreen::open(out, in, type, {25, 80}, error)) << type;
    EXPECT_NE(error.find(type), std::string::npos) << error;
  }
  std::fclose(out);
  std::fclose(in);
}

// The type comes from the environment, so whatever it holds is quoted
// escaped: a control sequence in TERM never reaches the terminal.
TEST(TerminalScreen, AnUnknownTypeIsNamedEscaped) {
  std::FILE* out = std::tmpfile();
  std::FILE* in = std::fopen("/dev/null", "r");
  std::string error;
  EXPECT_FALSE(TerminalScreen::open(out, in, "xterm\x1b]0;owned\x07\x1b" "c", {25, 80}, error));
  EXPECT_NE(error.find("\"xterm\\x1B]0;owned\\x07\\x1Bc\""), std::string::npos) << error;
  for (const char c : error) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << int(static_cast<unsigned char>(c));
  std::fclose(out);
  std::fclose(in);
}

TEST(TerminalScreen, WithoutColoursIntensityIsBoldAndHighlightsReverse) {
  struct Case {
    std::uint8_t attribute;
    CellStyle style;
  } cases[] = {
      {0x07, {-1, -1, false, false, false}},
      {0x0F, {-1, -1, true, false, false}},
      {0x70, {-1, -1, false, false, true}},
      {0x9E, {-1, -1, true, true, true}},
  };
  for (const auto& c : cases) EXPECT_EQ(cellStyle(c.attribute, 0), c.style) << int(c.attribute);
}

TEST(TerminalScreen, EmulatorShowsAllGlyphs) {
  Terminal terminal("xterm-256color", {25, 80});
  ASSERT_TRUE(terminal.screen);
  FakeClock clock;
  VideoMemory video;
  for (int i = 0; i < 2000; ++i) video.put(i % 80 + 1, i / 80 + 1, std::uint8_t(i % 256), 0x07);
  video.setCursor(80, 25);
  TerminalDisplay display(video, *terminal.screen, clock);
  display.present();
  const std::string bytes = terminal.pump();
  EXPECT_EQ(Differences(terminal.emulator, video, 16, {25, 80}), "");
  // Nothing from video memory reached the terminal as a C0 control other
  // than the escape sequences the writer itself writes.
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    EXPECT_TRUE(b >= 0x20 || b == 0x1B || b == '\r' || b == '\n' || b == '\b') << int(b);
  }
}

TEST(TerminalScreen, EmulatorShowsEveryAttributeWithSixteenColours) {
  Terminal terminal("xterm-256color", {25, 80});
  ASSERT_TRUE(terminal.screen);
  EXPECT_EQ(terminal.screen->colours(), 16);
  EXPECT_EQ(terminal.screen->description(),
            "terminal \"xterm-256color\", 80x25, 16 colours, characters in UTF-8, alternate screen");
  FakeClock clock;
  VideoMemory video;
  for (int i = 0; i < 2000; ++i)
    video.put(i % 80 + 1, i / 80 + 1, std::uint8_t('A' + i % 26), std::uint8_t(i % 256));
  TerminalDisplay display(video, *terminal.screen, clock);
  display.present();
  terminal.pump();
  EXPECT_EQ(Differences(terminal.emulator, video, 16, {25, 80}), "");
}

TEST(TerminalScreen, EmulatorShowsIntensityAsBoldWithEightColours) {
  Terminal terminal("xterm", {25, 80});
  ASSERT_TRUE(terminal.screen);
  EXPECT_EQ(terminal.screen->colours(), 8);
  EXPECT_EQ(terminal.screen->description(),
            "terminal \"xterm\", 80x25, 8 colours, bright ones in bold, characters in UTF-8, "
            "alternate screen");
  FakeClock clock;
  VideoMemory video;
  for (int i = 0; i < 2000; ++i)
    video.put(i % 80 + 1, i / 80 + 1, std::uint8_t(0xB0 + i % 3), std::uint8_t(i % 256));
  TerminalDisplay display(video, *terminal.screen, clock);
  display.present();
  terminal.pump();
  EXPECT_EQ(Differences(terminal.emulator, video, 8, {25, 80}), "");
}

TEST(TerminalScreen, ChangesKeepTheEmulatorEqualToVideoMemory) {
  // A terminal larger than the screen: the screen stands at its top left.
  const TerminalSize size{28, 90};
  Terminal terminal("xterm-256color", size);
  ASSERT_TRUE(terminal.screen);
  FakeClock clock;
  VideoMemory video;
  TerminalDisplay display(video, *terminal.screen, clock);
  display.present();
  terminal.pump();
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  for (int round = 0; round < 40; ++round) {
    const int changes = round % 5 == 0 ? 400 : int(next(8)) + 1;
    for (int i = 0; i < changes; ++i) {
      const int column = int(next(80)) + 1, row = int(next(25)) + 1;
      if (next(3) == 0)
        video.putAttr(column, row, std::uint8_t(next(256)));  // colour alone
      else
        video.put(column, row, std::uint8_t(next(256)), std::uint8_t(next(256)));
    }
    video.setCursor(int(next(80)) + 1, int(next(25)) + 1);
    clock.advance(TerminalDisplay::kFrameInterval);
    display.present();
    terminal.pump();
    ASSERT_EQ(Differences(terminal.emulator, video, 16, size), "") << "round " << round;
  }
}

TEST(TerminalScreen, KeepsItsColoursAndCursorBetweenUpdates) {
  Terminal terminal("xterm-256color", {25, 80});
  ASSERT_TRUE(terminal.screen);
  FakeClock clock;
  VideoMemory video;
  TerminalDisplay display(video, *terminal.screen, clock);
  display.present();
  terminal.pump();
  video.put(5, 3, 'a', 0x1E);
  video.setCursor(6, 3);
  clock.advance(TerminalDisplay::kFrameInterval);
  display.present();
  terminal.pump();
  // A character typed after it in the same colours: the terminal has them
  // set and its cursor there, so the character's glyph is all that goes out.
  video.put(6, 3, 0x03, 0x1E);
  video.setCursor(7, 3);
  clock.advance(TerminalDisplay::kFrameInterval);
  display.present();
  EXPECT_EQ(terminal.pump(), "\xE2\x99\xA5");  // the heart
  EXPECT_EQ(Differences(terminal.emulator, video, 16, {25, 80}), "");
}

TEST(TerminalScreen, ScrollingWindowStaysEqualToVideoMemory) {
  // A framed window scrolling line by line, as the Message Window does:
  // a writer may move rows with a scrolling region instead of drawing them.
  for (const char* type : {"xterm-256color", "linux", "screen"}) {
    Terminal terminal(type, {25, 80});
    ASSERT_TRUE(terminal.screen);
    FakeClock clock;
    VideoMemory video;
    for (int row = 1; row <= 9; ++row) {
      video.put(1, row, 0xBA, 0x0A);
      video.put(79, row, 0xBA, 0x0A);
    }
    TerminalDisplay display(video, *terminal.screen, clock);
    display.present();
    for (int line = 0; line < 12; ++line) {
      for (int row = 2; row < 8; ++row)
        for (int column = 2; column <= 78; ++column)
          video.put(column, row, video.charAt(column, row + 1), video.attrAt(column, row + 1));
      const std::string text = "line " + std::to_string(line) + " of the chat";
      for (int column = 2; column <= 78; ++column) {
        const std::size_t i = std::size_t(column - 2);
        video.put(column, 8, i < text.size() ? std::uint8_t(text[i]) : ' ', 0x02);
      }
      video.setCursor(2, 8);
      clock.advance(TerminalDisplay::kFrameInterval);
      display.present();
      const std::string sent = terminal.pump();
      ASSERT_EQ(Differences(terminal.emulator, video, terminal.screen->colours(), {25, 80}), "")
          << type << " line " << line << " " << ::testing::PrintToString(sent);
    }
  }
}

}  // namespace
}  // namespace rookline::platform
