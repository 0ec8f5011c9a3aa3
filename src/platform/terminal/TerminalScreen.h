#pragma once
// The terminal writer: draws cells of the emulated screen on a terminal with
// the control sequences terminfo (ncurses' terminal database) gives for its
// type, so it works in xterm, VTE terminals, tmux, screen and the Linux
// console. It writes to any stream with any terminal type, so tests can run
// it into a file and read the bytes back.
//
// The display hands it only the cells that changed. The writer remembers
// where the terminal's cursor stands and which colours and attributes it has
// set, and sends a move or a colour only when the next cell needs it; the
// terminal keeps the last colours between updates, so a typed character
// costs its own bytes and little more.
//
// Each cell is drawn as its glyph, in the terminal's character set
// (TerminalCharacters): UTF-8, or an 8-bit set with the terminal's
// line-drawing characters and ASCII look-alikes for what it lacks. The
// attribute byte gives foreground 0-15 and background 0-7 in the PC's colour
// order, which the terminal's colour numbers (ANSI order) have with red and
// blue swapped; bit 7 blinks. A terminal with fewer than 16 colours shows
// intensity as bold; one drawn without colours (none, or NO_COLOR) shows
// intensity as bold and a coloured background in reverse video.
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/pc/VideoMemory.h"
#include "platform/terminal/TerminalCharacters.h"
#include "platform/terminal/TerminalWriter.h"

namespace rookline::platform {

// A PC colour (1 blue, 4 red, 6 brown) as a terminal colour (4 blue, 1 red,
// 3 yellow): bits 0 and 2 change places.
constexpr int AnsiColour(int pcColour) {
  return (pcColour & 0x0A) | ((pcColour & 1) << 2) | ((pcColour & 4) >> 2);
}

// How one attribute byte is drawn on a terminal with `colours` colours.
struct CellStyle {
  int foreground = -1;  // terminal colour number; -1 when drawn without colour
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};
CellStyle StyleOfAttribute(std::uint8_t attribute, int colours);

// What the player chose for how the terminal draws.
struct ScreenChoices {
  std::string codeset = "UTF-8";  // the terminal's character set (the locale's)
  bool noColour = false;          // NO_COLOR: emphasis attributes only
};

class TerminalScreen final : public TerminalWriter {
 public:
  // Takes the terminal on `out` (`in` is never read) for the given terminal
  // type, or $TERM when empty: its alternate screen, a visible cursor. The
  // streams stay the caller's. When the size of `out` cannot be asked (it is
  // not a terminal), fallbackSize counts. Null, with the reason in error,
  // when the terminal type is not known or cannot place its cursor.
  static std::unique_ptr<TerminalScreen> open(std::FILE* out, std::FILE* in,
                                              const std::string& terminalType,
                                              TerminalSize fallbackSize, std::string& error,
                                              const ScreenChoices& choices = {});
  // The terminal as it was found: attributes, cursor, the screen it had.
  ~TerminalScreen() override;

  TerminalSize size() const override { return size_; }
  TerminalSize measure() override;
  void drawCells(int row, int column, std::span<const ShownCell> cells) override;
  void placeCursor(int column, int row) override;
  void flush() override;
  void repaintAll() override;
  void showNotice(std::string_view text) override;
  void bell() override;

  // Hands the terminal back for a while (Ctrl-Z) and takes it again; the
  // caller repaints everything after resume(). The terminal's line modes are
  // TerminalModes' business, not the writer's.
  void suspend();
  void resume();

  // How many colours are used: 16, 8 (intensity as bold) or 0.
  int colours() const { return colours_; }
  // How glyphs reach the terminal, and typed characters come back.
  const TerminalCharacters& characters() const { return characters_; }
  // The terminal type and what was chosen for it, in one line for the
  // diagnostic log.
  std::string description() const;
  // What puts the terminal's attributes, cursor and screen back, for a path
  // that cannot run the writer (a fatal signal).
  std::string restoreSequence() const;

 private:
  struct Terminfo;
  TerminalScreen(std::unique_ptr<Terminfo> terminfo, int fd);
  // The shortest sequence that takes the cursor there from where it is.
  std::string moveSequence(int row, int column) const;
  // Sequences into the pending output.
  void moveTo(int row, int column);
  // One cell written at its place.
  void put(int row, int column, const ShownCell& cell);
  // How a cell shows, for telling whether the terminal shows it already.
  static std::uint32_t visible(const ShownCell& cell);
  // Into or out of the terminal's line-drawing set.
  void setLineDrawing(bool on);
  void setStyle(const CellStyle& style);
  // How a shown cell is drawn here: its attribute's style and, without
  // colours, Black's pieces underlined, so the sides differ in any style.
  CellStyle styleOf(const ShownCell& cell) const;
  void resetStyle();
  void leaveScreen();
  void resetScrollRegion(int rows);
  void forget();
  // What a cell of the emulated screen shows on the terminal (visible());
  // kUnknown when that is not known (after a clear).
  static bool onScreen(int row, int column) {
    return row <= VideoMemory::kRows && column <= VideoMemory::kColumns;
  }
  std::uint32_t& shown(int row, int column) {
    return shown_[std::size_t((row - 1) * VideoMemory::kColumns + column - 1)];
  }
  static constexpr std::uint32_t kUnknown = 0xFFFFFFFF;

  std::unique_ptr<Terminfo> terminfo_;
  std::string type_;
  int fd_;
  std::string pending_;  // sequences not yet written
  TerminalSize size_{};
  TerminalSize fallbackSize_{};
  int colours_ = 0;
  bool noColourChosen_ = false;  // colours left out for NO_COLOR
  TerminalCharacters characters_ = TerminalCharacters::forUtf8();
  bool lineDrawing_ = false;  // the terminal draws from its line-drawing set
  // What the terminal is known to have set: where its cursor stands
  // (1-based; 0 when unknown) and its colours and attributes.
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  bool styleKnown_ = false;
  CellStyle style_{};
  // The emulated screen as the terminal shows it, so that cells the display
  // hands over unchanged (inside a changed span) can be skipped.
  std::array<std::uint32_t, VideoMemory::kColumns * VideoMemory::kRows> shown_{};
};

}  // namespace rookline::platform
