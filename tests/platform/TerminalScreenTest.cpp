// The terminal writer's output, fed through a real terminal emulator
// (libvterm), shows exactly what video memory holds.
#include <gtest/gtest.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "platform/pc/Cp437.h"
#include "platform/terminal/TerminalCharacters.h"
#include "platform/terminal/TerminalDisplay.h"
#include "platform/terminal/TerminalScreen.h"
#include "support/FakeClock.h"

namespace rookline::platform {

using ::rookline::testing::FakeClock;
namespace {

// A terminal emulator in memory.
class Emulator {
 public:
  Emulator(int rows, int columns, bool utf8 = true) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, utf8 ? 1 : 0);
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
  Terminal(const char* type, TerminalSize size, const ScreenChoices& choices = {})
      : emulator(size.rows, size.columns, IsUtf8Name(choices.codeset)) {
    std::string error;
    screen = TerminalScreen::open(out, in, type, size, error, choices);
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
      if (shown != Cp437Glyph(ch) || cell.width != 1)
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
      {0x07, {-1, -1, false, false, false, false}},
      {0x0F, {-1, -1, true, false, false, false}},
      {0x70, {-1, -1, false, false, true, false}},
      {0x9E, {-1, -1, true, true, true, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(StyleOfAttribute(c.attribute, 0), c.style) << int(c.attribute);
}

TEST(TerminalScreen, EmulatorShowsAllGlyphs) {
  Terminal terminal("xterm-256color", {25, 80});
  ASSERT_TRUE(terminal.screen);
  FakeClock clock;
  VideoMemory video;
  for (int i = 0; i < 2000; ++i) video.put(i % 80 + 1, i / 80 + 1, std::uint8_t(i % 256), 0x07);
  video.setCursor(80, 25);
  TerminalDisplay display(video, *terminal.screen);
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
  TerminalDisplay display(video, *terminal.screen);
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
  TerminalDisplay display(video, *terminal.screen);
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
  TerminalDisplay display(video, *terminal.screen);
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
  TerminalDisplay display(video, *terminal.screen);
  display.present();
  terminal.pump();
  video.put(5, 3, 'a', 0x1E);
  video.setCursor(6, 3);
  display.present();
  terminal.pump();
  // A character typed after it in the same colours: the terminal has them
  // set and its cursor there, so the character's glyph is all that goes out.
  video.put(6, 3, 0x03, 0x1E);
  video.setCursor(7, 3);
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
    TerminalDisplay display(video, *terminal.screen);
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
      display.present();
      const std::string sent = terminal.pump();
      ASSERT_EQ(Differences(terminal.emulator, video, terminal.screen->colours(), {25, 80}), "")
          << type << " line " << line << " " << ::testing::PrintToString(sent);
    }
  }
}

// Three pieces and a '+' that is text, not a king: what the board's finder
// would mark on a screen.
struct PieceScreen {
  PieceScreen() {
    video.put(10, 5, '+', 0x0E);  // White's king
    video.put(13, 5, '+', 0x02);  // Black's king
    video.put(16, 5, '?', 0x0E);  // White's knight
    video.put(19, 5, 0x06, 0x02); // Black's pawn
    video.put(22, 5, '+', 0x0E);  // text
  }
  PieceFinder finder() {
    return [](const VideoMemory&, PieceMarks& marks) {
      marks[CellIndex(10, 5)] = {PieceSide::White, PieceKind::King};
      marks[CellIndex(13, 5)] = {PieceSide::Black, PieceKind::King};
      marks[CellIndex(16, 5)] = {PieceSide::White, PieceKind::Knight};
      marks[CellIndex(19, 5)] = {PieceSide::Black, PieceKind::Pawn};
    };
  }
  std::u32string shownOn(const Emulator& emulator) const {
    std::u32string out;
    for (const int column : {10, 13, 16, 19, 22}) out += char32_t(emulator.cell(column, 5).chars[0]);
    return out;
  }
  VideoMemory video;
};

TEST(TerminalScreen, PiecesShowInTheStyleChosenAndVideoMemoryKeepsItsBytes) {
  const struct {
    PieceStyle style;
    std::u32string shown;
  } cases[] = {
      {PieceStyle::Pc, U"++?\u2660+"},
      {PieceStyle::Unicode, U"\u2654\u265A\u2658\u265F+"},
      {PieceStyle::Letters, U"KkNp+"},
  };
  for (const auto& c : cases) {
    Terminal terminal("xterm-256color", {25, 80});
    ASSERT_TRUE(terminal.screen);
    FakeClock clock;
    PieceScreen board;
    const VideoMemory::Bytes before = board.video.bytes();
    TerminalDisplay display(board.video, *terminal.screen);
    display.showPieces(c.style, board.finder());
    display.present();
    terminal.pump();
    EXPECT_EQ(board.shownOn(terminal.emulator), c.shown) << int(c.style);
    EXPECT_EQ(board.video.bytes(), before) << "only the terminal sees the style";
    // The colours stay the pieces' own.
    EXPECT_EQ(ColourIndex(terminal.emulator.cell(10, 5).fg, true), 11);
    EXPECT_EQ(ColourIndex(terminal.emulator.cell(13, 5).fg, true), 2);
    EXPECT_EQ(terminal.emulator.cell(13, 5).width, 1);
  }
}

TEST(TerminalScreen, AChangeOfSideOnTheSameGlyphIsDrawn) {
  // The same byte and attribute, now a piece: the terminal must be told.
  Terminal terminal("xterm-256color", {25, 80});
  FakeClock clock;
  PieceScreen board;
  bool marked = false;
  TerminalDisplay display(board.video, *terminal.screen);
  display.showPieces(PieceStyle::Letters, [&](const VideoMemory& video, PieceMarks& marks) {
    if (marked) board.finder()(video, marks);
  });
  display.present();
  terminal.pump();
  EXPECT_EQ(board.shownOn(terminal.emulator), U"++?\u2660+");
  marked = true;
  display.present();
  terminal.pump();
  EXPECT_EQ(board.shownOn(terminal.emulator), U"KkNp+");
}

TEST(TerminalScreen, NoColourShowsEmphasisOnlyAndTheHighlightInReverse) {
  Terminal terminal("xterm-256color", {25, 80}, {"UTF-8", true});
  ASSERT_TRUE(terminal.screen);
  EXPECT_EQ(terminal.screen->colours(), 0);
  EXPECT_NE(terminal.screen->description().find("no colours (NO_COLOR)"), std::string::npos);
  FakeClock clock;
  VideoMemory video;
  for (int i = 0; i < 2000; ++i)
    video.put(i % 80 + 1, i / 80 + 1, std::uint8_t('a' + i % 26), std::uint8_t(i % 256));
  video.put(5, 3, 'H', 0x70);  // the fixed highlight: black on light grey
  TerminalDisplay display(video, *terminal.screen);
  display.present();
  terminal.pump();
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      const VTermScreenCell cell = terminal.emulator.cell(column, row);
      const std::uint8_t attribute = video.attrAt(column, row);
      ASSERT_EQ(ColourIndex(cell.fg, true), -1) << column << "," << row;
      ASSERT_EQ(ColourIndex(cell.bg, false), -1) << column << "," << row;
      ASSERT_EQ(bool(cell.attrs.bold), (attribute & 0x08) != 0) << column << "," << row;
      ASSERT_EQ(bool(cell.attrs.reverse), (attribute & 0x70) != 0) << column << "," << row;
    }
  EXPECT_TRUE(terminal.emulator.cell(5, 3).attrs.reverse);
}

TEST(TerminalScreen, NoColourUnderlinesBlacksPiecesSoTheSidesDifferInAnyStyle) {
  for (const PieceStyle style : {PieceStyle::Pc, PieceStyle::Unicode, PieceStyle::Letters}) {
    Terminal terminal("xterm-256color", {25, 80}, {"UTF-8", true});
    FakeClock clock;
    PieceScreen board;
    TerminalDisplay display(board.video, *terminal.screen);
    display.showPieces(style, board.finder());
    display.present();
    terminal.pump();
    const auto underlined = [&](int column) {
      return bool(terminal.emulator.cell(column, 5).attrs.underline);
    };
    EXPECT_FALSE(underlined(10)) << "White's king";
    EXPECT_TRUE(underlined(13)) << "Black's king";
    EXPECT_FALSE(underlined(16)) << "White's knight";
    EXPECT_TRUE(underlined(19)) << "Black's pawn";
    EXPECT_FALSE(underlined(22)) << "text";
    EXPECT_FALSE(underlined(23)) << "the cell after it";
  }
}

// What libvterm's DEC line-drawing set shows for the characters used here;
// those outside the DEC set (the arrows, the block) show as themselves.
char32_t DecGraphic(char c) {
  switch (c) {
    case 'q': return U'\u2500';
    case 'x': return U'\u2502';
    case 'l': return U'\u250C';
    case 'k': return U'\u2510';
    case 'm': return U'\u2514';
    case 'j': return U'\u2518';
    case 't': return U'\u251C';
    case 'u': return U'\u2524';
    case 'w': return U'\u252C';
    case 'v': return U'\u2534';
    case 'n': return U'\u253C';
    case 'a': return U'\u2592';
    case '`': return U'\u25C6';
    case 'f': return U'\u00B0';
    case 'g': return U'\u00B1';
    case '~': return U'\u00B7';
    case 'y': return U'\u2A7D';
    case 'z': return U'\u2A7E';
    case '{': return U'\u03C0';
    case '}': return U'\u00A3';
    default: return char32_t(c);
  }
}

TEST(TerminalScreen, EightBitTerminalsGetNoControlBytesAndKeepTheLayout) {
  // Every glyph and the chess symbols, on terminals whose locale is Latin-1
  // or plain ASCII: nothing goes out as a C0, DEL or C1 control (bytes of
  // UTF-8 sequences would be C1 controls there), every cell takes its one
  // column, and line-drawing characters come from the terminal's own set.
  for (const char* codeset : {"ISO-8859-1", "ANSI_X3.4-1968"}) {
    for (const char* type : {"xterm-256color", "linux", "vt100"}) {
      const std::string what = std::string(codeset) + " on " + type;
      Terminal terminal(type, {25, 80}, {codeset, false});
      ASSERT_TRUE(terminal.screen) << what;
      const TerminalCharacters& characters = terminal.screen->characters();
      ASSERT_FALSE(characters.utf8()) << what;
      const bool latin1 = std::string_view(codeset) == "ISO-8859-1";
      FakeClock clock;
      VideoMemory video;
      for (int i = 0; i < 2000; ++i) video.put(i % 80 + 1, i / 80 + 1, std::uint8_t(i % 256), 0x07);
      video.setCursor(80, 25);
      TerminalDisplay display(video, *terminal.screen);
      // Row 20: the twelve chess symbols.
      display.showPieces(PieceStyle::Unicode, [](const VideoMemory&, PieceMarks& marks) {
        for (int k = 0; k < 12; ++k)
          marks[CellIndex(k + 1, 20)] = {k < 6 ? PieceSide::White : PieceSide::Black,
                                         PieceKind(k % 6)};
      });
      display.present();
      const std::string bytes = terminal.pump();
      bool inEscape = false;
      for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0x1B) inEscape = true;
        if (inEscape && b >= 0x40 && b != '[' && b != 0x1B) inEscape = false;
        ASSERT_TRUE(b >= 0x20 || b == 0x1B || b == '\r' || b == '\n' || b == '\b' || b == 0x0E ||
                    b == 0x0F)
            << what << ": control byte " << int(b);
        ASSERT_FALSE(b >= 0x7F && b <= 0x9F) << what << ": byte " << int(b);
        if (std::string_view(codeset) == "ANSI_X3.4-1968") {
          ASSERT_LT(b, 0x80) << what;
        }
      }
      for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
          const VTermScreenCell cell = terminal.emulator.cell(column, row);
          const std::uint8_t byte = video.charAt(column, row);
          const GlyphId glyph = row == 20 && column <= 12 ? GlyphId(kFirstChessSymbol + column - 1)
                                                          : GlyphId(byte);
          const TerminalCharacters::Rendering& sent = characters.of(glyph);
          ASSERT_EQ(sent.bytes.size(), 1u) << what;
          const auto b = static_cast<unsigned char>(sent.bytes[0]);
          ASSERT_EQ(cell.width, 1) << what << " at " << column << "," << row;
          // libvterm knows no Latin-1 upper half (it draws such bytes in a
          // way of its own): for Latin-1 the bytes were checked above, and
          // the characters are checked on the ASCII terminal.
          if (b >= 0x80 || latin1 || (row == 25 && column == 80)) continue;
          const char32_t expected = sent.lineDrawing ? DecGraphic(char(b)) : char32_t(b);
          const char32_t shown = cell.chars[0] ? cell.chars[0] : U' ';
          ASSERT_EQ(shown, expected ? expected : U' ')
              << what << " at " << column << "," << row << " glyph " << glyph;
        }
      // The glyphs the set has are themselves, the others the nearest.
      EXPECT_EQ(characters.of(0x82).bytes, latin1 ? "\xE9" : "e") << what;  // é
      EXPECT_EQ(characters.of(0xF8).bytes, latin1 ? "\xB0" : std::string(1, 'f')) << what;
      EXPECT_EQ(characters.of(kFirstChessSymbol).bytes, "K") << what;
      EXPECT_EQ(characters.of(kFirstChessSymbol + 11).bytes, "p") << what;
      EXPECT_TRUE(characters.of(0xCD).lineDrawing) << what << ": the double line";
      EXPECT_EQ(characters.of(0xCD).bytes, "q") << what;
    }
  }
}

TEST(TerminalScreen, TypedUpperHalfBytesOfAnEightBitSetAreItsCharacters) {
  const TerminalCharacters latin1 = TerminalCharacters::forCodeset("ISO-8859-1", "");
  EXPECT_EQ(latin1.upperHalfInput()[0xE9 - 0x80], std::optional<std::uint8_t>(0x82));  // é
  EXPECT_EQ(latin1.upperHalfInput()[0xA3 - 0x80], std::optional<std::uint8_t>(0x9C));  // £
  EXPECT_EQ(latin1.upperHalfInput()[0x85 - 0x80], std::nullopt);  // a C1 control
  const TerminalCharacters ascii = TerminalCharacters::forCodeset("ANSI_X3.4-1968", "");
  for (const auto& typed : ascii.upperHalfInput()) EXPECT_EQ(typed, std::nullopt);
  // A set iconv does not know is taken as ASCII, and UTF-8 by any name is UTF-8.
  EXPECT_EQ(TerminalCharacters::forCodeset("NO-SUCH-SET", "").of(0x82).bytes.size(), 1u);
  EXPECT_TRUE(TerminalCharacters::forCodeset("utf8", "").utf8());
  EXPECT_TRUE(IsUtf8Name("UTF-8"));
  EXPECT_FALSE(IsUtf8Name("ISO-8859-1"));
}

TEST(TerminalScreen, ATerminalWithoutAnAlternateScreenIsClearedOnTheWayOut) {
  // vt100 has no alternate screen: the program's screen would stay above
  // the shell's prompt. It is cleared, the cursor at the top, so a last
  // message written after reads on a clean screen.
  Terminal terminal("vt100", {25, 80});
  ASSERT_TRUE(terminal.screen);
  FakeClock clock;
  VideoMemory video;
  for (int i = 0; i < 2000; ++i) video.put(i % 80 + 1, i / 80 + 1, 'M', 0x1F);
  {
    TerminalDisplay display(video, *terminal.screen);
    display.present();
  }
  terminal.pump();
  ASSERT_EQ(terminal.emulator.cell(40, 12).chars[0], U'M');
  terminal.screen.reset();
  terminal.pump();
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      ASSERT_EQ(terminal.emulator.cell(column, row).chars[0], 0u) << column << "," << row;
  EXPECT_EQ(terminal.emulator.cursor().row, 0);
  EXPECT_EQ(terminal.emulator.cursor().col, 0);
}

}  // namespace
}  // namespace rookline::platform
