// curses.h defines macros with common names (erase, clear, move, timeout),
// so it is included here only, after everything else.
#include "platform/TerminalScreen.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstring>

#include "platform/Cp437.h"
#include "platform/TerminalType.h"
#include "platform/VideoMemory.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

namespace rookline::platform {

CellStyle cellStyle(std::uint8_t attribute, int colours) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  CellStyle style;
  style.blink = (attribute & 0x80) != 0;
  if (colours >= 16) {
    style.foreground = ansiColour(foreground);
    style.background = ansiColour(background);
  } else if (colours >= 8) {
    style.foreground = ansiColour(foreground & 7);
    style.background = ansiColour(background);
    style.bold = (foreground & 8) != 0;
  } else {
    // No colour at all: keep what matters most, bright text and the
    // highlight bars (a coloured background) standing out.
    style.bold = (foreground & 8) != 0;
    style.reverse = background != 0;
  }
  return style;
}

bool useUtf8Characters(std::string& error) {
  auto isUtf8 = [] {
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  };
  if (std::setlocale(LC_CTYPE, "") && isUtf8()) return true;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
    if (std::setlocale(LC_CTYPE, name) && isUtf8()) return true;
  error =
      "no UTF-8 locale is installed (C.UTF-8 is missing), so the screen's characters "
      "cannot be shown";
  return false;
}

struct TerminalScreen::Curses {
  SCREEN* screen = nullptr;
  WINDOW* window = nullptr;
  int fd = -1;
  ~Curses() {
    if (!screen) return;
    set_term(screen);
    endwin();
    delscreen(screen);
  }
};

std::unique_ptr<TerminalScreen> TerminalScreen::open(std::FILE* out, std::FILE* in,
                                                     const std::string& terminalType,
                                                     TerminalSize fallbackSize,
                                                     std::string& error) {
  const char* type = terminalType.empty() ? std::getenv("TERM") : terminalType.c_str();
  if (!type || !*type) {
    error = "TERM is not set, so the terminal's type is unknown";
    return nullptr;
  }
  if (!terminalTypeKnown(type)) {
    error = std::string("the terminal type \"") + type + "\" is not known to terminfo";
    return nullptr;
  }
  auto curses = std::make_unique<Curses>();
  curses->screen = newterm(type, out, in);
  if (!curses->screen) {
    error = std::string("the terminal type \"") + type + "\" is not known to terminfo";
    return nullptr;
  }
  curses->window = stdscr;
  curses->fd = fileno(out);
  const char* cursorAddress = tigetstr("cup");
  if (!cursorAddress || cursorAddress == reinterpret_cast<const char*>(-1)) {
    error = std::string("a terminal of type \"") + type + "\" cannot place its cursor";
    return nullptr;
  }

  std::unique_ptr<TerminalScreen> screen(new TerminalScreen(std::move(curses)));
  screen->fallbackSize_ = fallbackSize;
  WINDOW* window = screen->curses_->window;
  nonl();
  intrflush(window, FALSE);
  leaveok(window, FALSE);
  scrollok(window, FALSE);
  // Input is read by the program itself: curses must never hold back
  // output because keys are waiting.
  typeahead(-1);
  curs_set(1);

  if (has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS >= 128)
      screen->colours_ = 16;
    else if (COLORS >= 8 && COLOR_PAIRS >= 64)
      screen->colours_ = 8;
    const short foregrounds = short(screen->colours_);
    for (short bg = 0; bg < 8 && screen->colours_; ++bg)
      for (short fg = 0; fg < foregrounds; ++fg)
        if (const short pair = screen->pairFor(fg, bg); pair != 0) init_pair(pair, fg, bg);
  }
  screen->measure();
  return screen;
}

TerminalScreen::TerminalScreen(std::unique_ptr<Curses> curses) : curses_(std::move(curses)) {}

TerminalScreen::~TerminalScreen() = default;

void TerminalScreen::select() const {
  set_term(curses_->screen);
}

short TerminalScreen::pairFor(int foreground, int background) const {
  // Pair 0 cannot be changed; curses draws it white (light grey) on black,
  // the PC's usual text, and goes back to it after every update. So light
  // grey on black is pair 0 and black on black takes its number.
  const int pair = background * colours_ + foreground;
  return short(pair == 7 ? 0 : pair == 0 ? 7 : pair);
}

TerminalSize TerminalScreen::measure() {
  select();
  TerminalSize measured = fallbackSize_;
  winsize ws{};
  if (ioctl(curses_->fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    measured = {int(ws.ws_row), int(ws.ws_col)};
  if (measured.rows <= 0 || measured.columns <= 0) measured = {LINES, COLS};
  if (measured.rows != LINES || measured.columns != COLS) {
    resizeterm(measured.rows, measured.columns);
    resetScrollRegion(measured.rows);
  }
  size_ = measured;
  return size_;
}

void TerminalScreen::resetScrollRegion(int rows) {
  // Curses sets the terminal's scrolling region for the size it starts with
  // and, once resized, scrolls the whole screen as if the region still
  // covered it: on a terminal grown from 24 rows to 25 a scroll would then
  // leave the last row behind. Curses writes the region only when it starts
  // or resumes, so the reset goes straight to the terminal, after what
  // curses has buffered; the repaint that follows a new size homes the
  // cursor the region reset moved.
  const char* region = tigetstr("csr");
  if (!region || region == reinterpret_cast<const char*>(-1)) return;
  const char* sequence = tiparm(region, 0, rows - 1);
  if (!sequence) return;
  std::string bytes;
  for (const char* c = sequence; *c; ++c) {
    if (c[0] == '$' && c[1] == '<') {  // a terminfo delay, not for the terminal
      while (*c && *c != '>') ++c;
      if (!*c) break;
      continue;
    }
    bytes += *c;
  }
  doupdate();
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = ::write(curses_->fd, bytes.data() + sent, bytes.size() - sent);
    if (n <= 0) break;
    sent += std::size_t(n);
  }
}

void TerminalScreen::drawCells(int row, int column, std::span<const std::uint8_t> cells) {
  select();
  if (row < 1 || row > size_.rows || column < 1 || column > size_.columns) return;
  const int count = std::min<int>(int(cells.size() / 2), size_.columns - column + 1);
  std::array<cchar_t, VideoMemory::kColumns> line{};
  const int drawn = std::min<int>(count, int(line.size()));
  for (int i = 0; i < drawn; ++i) {
    const std::uint8_t ch = cells[std::size_t(i) * 2];
    const CellStyle style = cellStyle(cells[std::size_t(i) * 2 + 1], colours_);
    attr_t attrs = A_NORMAL;
    if (style.bold) attrs |= A_BOLD;
    if (style.blink) attrs |= A_BLINK;
    if (style.reverse) attrs |= A_REVERSE;
    const short pair = colours_ ? pairFor(style.foreground, style.background) : 0;
    const wchar_t glyph[2] = {wchar_t(cp437Glyph(ch)), L'\0'};
    setcchar(&line[std::size_t(i)], glyph, attrs, pair, nullptr);
  }
  // Copying a run of cells neither wraps nor scrolls, even at the bottom
  // right corner, and never interprets a character as a control.
  mvwadd_wchnstr(curses_->window, row - 1, column - 1, line.data(), drawn);
}

void TerminalScreen::placeCursor(int column, int row) {
  select();
  wmove(curses_->window, std::clamp(row, 1, std::max(1, size_.rows)) - 1,
        std::clamp(column, 1, std::max(1, size_.columns)) - 1);
}

void TerminalScreen::flush() {
  select();
  wnoutrefresh(curses_->window);
  doupdate();
}

void TerminalScreen::repaintAll() {
  select();
  werase(curses_->window);
  clearok(curscr, TRUE);
}

void TerminalScreen::showNotice(std::string_view text) {
  select();
  WINDOW* window = curses_->window;
  wattrset(window, A_NORMAL);
  werase(window);
  wmove(window, 0, 0);
  // Plain ASCII only, written a character at a time so it wraps at the
  // terminal's edge however narrow it is.
  for (const char c : text)
    if (c >= 0x20 && c < 0x7F) waddch(window, chtype(static_cast<unsigned char>(c)));
  clearok(curscr, TRUE);
  wnoutrefresh(window);
  doupdate();
}

void TerminalScreen::bell() {
  select();
  beep();
}

void TerminalScreen::suspend() {
  select();
  endwin();
}

void TerminalScreen::resume() {
  select();
  reset_prog_mode();
  clearok(curscr, TRUE);
}

void TerminalScreen::keepProgramModes() {
  select();
  def_prog_mode();
}

std::string TerminalScreen::restoreSequence() const {
  select();
  std::string out;
  for (const char* name : {"sgr0", "op", "cnorm", "rmcup"}) {
    const char* value = tigetstr(name);
    if (value && value != reinterpret_cast<const char*>(-1)) out += value;
  }
  return out;
}

}  // namespace rookline::platform
