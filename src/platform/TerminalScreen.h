#pragma once
// The curses writer: draws cells of the emulated screen on a terminal through
// ncursesw and terminfo, so it works in xterm, VTE terminals, tmux, screen
// and the Linux console. It writes to any stream with any terminal type, so
// tests can run it into a file and read the bytes back.
//
// Each byte is drawn as its code page 437 glyph. The attribute byte gives
// foreground 0-15 and background 0-7 in the PC's colour order, which the
// terminal's colour numbers (ANSI order) have with red and blue swapped; bit
// 7 blinks. A terminal with fewer than 16 colours shows intensity as bold.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/TerminalWriter.h"

namespace rookline::platform {

// A PC colour (1 blue, 4 red, 6 brown) as a terminal colour (4 blue, 1 red,
// 3 yellow): bits 0 and 2 change places.
constexpr int ansiColour(int pcColour) {
  return (pcColour & 0x0A) | ((pcColour & 1) << 2) | ((pcColour & 4) >> 2);
}

// How one attribute byte is drawn on a terminal with `colours` colours.
struct CellStyle {
  int foreground = -1;  // terminal colour number; -1 when drawn without colour
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};
CellStyle cellStyle(std::uint8_t attribute, int colours);

// Makes sure characters are UTF-8 whatever LANG says: keeps the user's
// LC_CTYPE when it is UTF-8 and falls back to C.UTF-8 otherwise. Only the
// character type changes; numbers and dates stay in the C locale. False,
// with the reason, when no UTF-8 locale is available.
bool useUtf8Characters(std::string& error);

class TerminalScreen final : public TerminalWriter {
 public:
  // Starts curses on `out` (and `in`, which it never reads) for the given
  // terminal type, or $TERM when empty. The streams stay the caller's. When
  // the size of `out` cannot be asked (it is not a terminal), fallbackSize
  // counts. Null, with the reason in error, when the terminal type is not
  // known.
  static std::unique_ptr<TerminalScreen> open(std::FILE* out, std::FILE* in,
                                              const std::string& terminalType,
                                              TerminalSize fallbackSize, std::string& error);
  // The terminal as curses found it: attributes, cursor, the screen it had.
  ~TerminalScreen() override;

  TerminalSize size() const override { return size_; }
  TerminalSize measure() override;
  void drawCells(int row, int column, std::span<const std::uint8_t> cells) override;
  void placeCursor(int column, int row) override;
  void flush() override;
  void repaintAll() override;
  void showNotice(std::string_view text) override;
  void bell() override;

  // Hands the terminal back for a while (Ctrl-Z) and takes it again; the
  // flush after resume() repaints everything.
  void suspend();
  void resume();
  // Takes the terminal's current modes as the ones to resume with.
  void keepProgramModes();

  // How many colours are used: 16, 8 (intensity as bold) or 0.
  int colours() const { return colours_; }
  // What puts the terminal's attributes, cursor and screen back, for a path
  // that cannot run curses (a fatal signal).
  std::string restoreSequence() const;

 private:
  struct Curses;
  explicit TerminalScreen(std::unique_ptr<Curses> curses);
  void select() const;
  void resetScrollRegion(int rows);
  // The colour pair of a foreground and background, terminal numbers.
  short pairFor(int foreground, int background) const;

  std::unique_ptr<Curses> curses_;
  TerminalSize size_{};
  TerminalSize fallbackSize_{};
  int colours_ = 0;
};

}  // namespace rookline::platform
