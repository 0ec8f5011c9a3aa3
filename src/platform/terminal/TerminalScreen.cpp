#include "platform/terminal/TerminalScreen.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "platform/pc/Cp437.h"
#include "platform/system/QuotedValue.h"
#include "platform/system/TextWrap.h"
#include "platform/pc/VideoMemory.h"

// term.h names the terminal's capabilities as macros with common names
// (lines, columns, bell), so it comes last, and those used here as names
// are taken back.
// clang-format off
#include <term.h>
#undef columns
#undef lines
#undef bell
// clang-format on

namespace rookline::platform {

CellStyle StyleOfAttribute(std::uint8_t attribute, int colours) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  CellStyle style;
  style.blink = (attribute & 0x80) != 0;
  if (colours >= 16) {
    style.foreground = AnsiColour(foreground);
    style.background = AnsiColour(background);
  } else if (colours >= 8) {
    style.foreground = AnsiColour(foreground & 7);
    style.background = AnsiColour(background);
    style.bold = (foreground & 8) != 0;
  } else {
    // No colour at all: keep what matters most, bright text and the
    // highlight bars (a coloured background) standing out.
    style.bold = (foreground & 8) != 0;
    style.reverse = background != 0;
  }
  return style;
}

namespace {

// A capability's string without terminfo delays ("$<5>"), which pace
// hardware terminals and mean nothing to the terminal itself; empty when the
// terminal lacks it.
std::string WithoutDelays(const char* value) {
  std::string out;
  if (!value || value == reinterpret_cast<const char*>(-1)) return out;
  for (const char* c = value; *c; ++c) {
    if (c[0] == '$' && c[1] == '<') {
      while (*c && *c != '>') ++c;
      if (!*c) break;
      continue;
    }
    out += *c;
  }
  return out;
}

std::string StringCapability(const char* name) {
  return WithoutDelays(tigetstr(name));
}

bool FlagCapability(const char* name) {
  return tigetflag(name) > 0;
}

}  // namespace

// What terminfo says about the terminal, read once when it is taken.
struct TerminalScreen::Terminfo {
  TERMINAL* terminal = nullptr;
  std::string cursorAddress, columnAddress, cursorRight, cursorRightOne, enterScreen, leaveScreen,
      cursorNormal, normal, bold, blink, reverse, underline, originalColours, clearScreen, clearToEnd,
      scrollRegion, bell, marginsOff, marginsOn, lineDrawingOn, lineDrawingOff, lineDrawingEnable;
  std::string eraseCharacters;
  bool erasesToBackground = false;  // bce: erased cells take the background set
  bool autoMargins = false;
  bool wrapsLate = false;        // xenl: writing the last column does not wrap yet
  bool movesInStandout = false;  // msgr: the cursor may move with attributes on
  std::array<std::string, 16> foreground;
  std::array<std::string, 8> background;

  ~Terminfo() {
    if (terminal) del_curterm(terminal);
  }
  // A capability with parameters, filled in for this terminal.
  std::string filled(const std::string& capability, int first, int second = 0) const {
    if (capability.empty()) return {};
    set_curterm(terminal);
    return WithoutDelays(tiparm(capability.c_str(), first, second));
  }
  // The same for one of this record's own capabilities, worked out once:
  // terminfo's interpreter costs more than the rest of a present, and a
  // redraw asks for the same few dozen cursor moves again. One that keeps
  // values between uses (terminfo's static variables, %PA to %PZ) is
  // filled in every time.
  const std::string& filledOnce(const std::string& ownCapability, int first, int second = 0) const {
    const FilledKey key{&ownCapability, first, second};
    if (const auto found = filledBefore_.find(key); found != filledBefore_.end()) return found->second;
    std::string value = filled(ownCapability, first, second);
    if (usesStaticVariables(ownCapability)) {
      uncached_ = std::move(value);
      return uncached_;
    }
    // Parameters are places and counts on the screen; a screen resized
    // over and over cannot make this grow without end.
    if (filledBefore_.size() >= kMostFilled) filledBefore_.clear();
    return filledBefore_.emplace(key, std::move(value)).first->second;
  }

 private:
  struct FilledKey {
    const std::string* capability;
    int first, second;
    bool operator==(const FilledKey&) const = default;
  };
  struct FilledKeyHash {
    std::size_t operator()(const FilledKey& key) const {
      return std::hash<const void*>()(key.capability) ^
             (std::size_t(std::uint32_t(key.first)) * 0x9E3779B1u) ^
             (std::size_t(std::uint32_t(key.second)) << 20);
    }
  };
  static constexpr std::size_t kMostFilled = 8192;

  static bool usesStaticVariables(const std::string& capability) {
    for (std::size_t at = capability.find('%'); at != std::string::npos && at + 2 < capability.size();
         at = capability.find('%', at + 1)) {
      const char op = capability[at + 1], name = capability[at + 2];
      if ((op == 'P' || op == 'g') && name >= 'A' && name <= 'Z') return true;
    }
    return false;
  }

  mutable std::unordered_map<FilledKey, std::string, FilledKeyHash> filledBefore_;
  mutable std::string uncached_;
};

std::unique_ptr<TerminalScreen> TerminalScreen::open(std::FILE* out, std::FILE* /*in*/,
                                                     const std::string& terminalType,
                                                     TerminalSize fallbackSize,
                                                     std::string& error,
                                                     const ScreenChoices& choices) {
  const char* type = terminalType.empty() ? std::getenv("TERM") : terminalType.c_str();
  if (!type || !*type) {
    error = "TERM is not set, so the terminal's type is unknown";
    return nullptr;
  }
  // The type is looked up once: setupterm below refuses a type terminfo
  // does not know with the same answer.
  auto info = std::make_unique<Terminfo>();
  TERMINAL* const previous = cur_term;
  int status = 0;
  if (setupterm(type, fileno(out), &status) != 0 || status != 1) {
    set_curterm(previous);
    error = "the terminal type " + QuotedValue(type) + " is not known to terminfo";
    return nullptr;
  }
  info->terminal = cur_term;
  info->cursorAddress = StringCapability("cup");
  info->columnAddress = StringCapability("hpa");
  info->cursorRight = StringCapability("cuf");
  info->cursorRightOne = StringCapability("cuf1");
  info->enterScreen = StringCapability("smcup");
  info->leaveScreen = StringCapability("rmcup");
  info->cursorNormal = StringCapability("cnorm");
  info->normal = StringCapability("sgr0");
  info->bold = StringCapability("bold");
  info->blink = StringCapability("blink");
  info->reverse = StringCapability("rev");
  info->underline = StringCapability("smul");
  info->originalColours = StringCapability("op");
  info->clearScreen = StringCapability("clear");
  info->clearToEnd = StringCapability("ed");
  info->scrollRegion = StringCapability("csr");
  info->bell = StringCapability("bel");
  info->marginsOff = StringCapability("rmam");
  info->marginsOn = StringCapability("smam");
  info->eraseCharacters = StringCapability("ech");
  info->erasesToBackground = FlagCapability("bce");
  info->autoMargins = FlagCapability("am");
  info->wrapsLate = FlagCapability("xenl");
  info->movesInStandout = FlagCapability("msgr");
  info->lineDrawingOn = StringCapability("smacs");
  info->lineDrawingOff = StringCapability("rmacs");
  info->lineDrawingEnable = StringCapability("enacs");
  // Without a way in and out of the line-drawing set, none of it is used.
  const std::string lineDrawingPairs =
      info->lineDrawingOn.empty() || info->lineDrawingOff.empty() ? std::string()
                                                                   : StringCapability("acsc");
  if (info->cursorAddress.empty()) {
    set_curterm(previous);
    error = "a terminal of type " + QuotedValue(type) + " cannot place its cursor";
    return nullptr;
  }

  // Colours: ANSI numbers (setaf/setab), or the older setf/setb, which count
  // in the PC's own order.
  int colours = 0;
  const int known = tigetnum("colors");
  std::string setForeground = StringCapability("setaf");
  std::string setBackground = StringCapability("setab");
  bool pcOrder = false;
  if (setForeground.empty() || setBackground.empty()) {
    setForeground = StringCapability("setf");
    setBackground = StringCapability("setb");
    pcOrder = true;
  }
  if (!setForeground.empty() && !setBackground.empty() && !choices.noColour)
    colours = known >= 16 ? 16 : known >= 8 ? 8 : 0;
  for (int colour = 0; colour < colours; ++colour) {
    const int number = pcOrder ? AnsiColour(colour) : colour;  // the swap is its own inverse
    info->foreground[std::size_t(colour)] = info->filled(setForeground, number);
    if (colour < 8) info->background[std::size_t(colour)] = info->filled(setBackground, number);
  }
  set_curterm(previous);

  std::unique_ptr<TerminalScreen> screen(new TerminalScreen(std::move(info), fileno(out)));
  screen->type_ = type;
  screen->fallbackSize_ = fallbackSize;
  screen->colours_ = colours;
  screen->noColourChosen_ = choices.noColour;
  screen->characters_ = TerminalCharacters::forCodeset(choices.codeset, lineDrawingPairs);
  // The terminal's own screen kept aside, the cursor in its normal shape, as
  // Rookline's PC screen shows it.
  screen->pending_ += screen->terminfo_->enterScreen;
  if (!screen->characters_.utf8()) screen->pending_ += screen->terminfo_->lineDrawingEnable;
  screen->pending_ += screen->terminfo_->cursorNormal;
  screen->measure();
  screen->flush();
  return screen;
}

TerminalScreen::TerminalScreen(std::unique_ptr<Terminfo> terminfo, int fd)
    : terminfo_(std::move(terminfo)), fd_(fd) {
  shown_.fill(kUnknown);
}

std::string TerminalScreen::description() const {
  std::string text = "terminal \"" + type_ + "\", " + std::to_string(size_.columns) + "x" +
                     std::to_string(size_.rows) + ", ";
  text += colours_ == 16      ? "16 colours"
          : colours_ == 8     ? "8 colours, bright ones in bold"
          : noColourChosen_   ? "no colours (NO_COLOR)"
                              : "no colours";
  text += ", characters in " + characters_.codeset();
  text += terminfo_->enterScreen.empty() ? ", no alternate screen" : ", alternate screen";
  if (!terminfo_->erasesToBackground) text += ", erasing takes no background";
  if (terminfo_->eraseCharacters.empty()) text += ", no erase-characters";
  return text;
}

TerminalScreen::~TerminalScreen() {
  leaveScreen();
  flush();
}

void TerminalScreen::forget() {
  cursorRow_ = cursorColumn_ = 0;
  styleKnown_ = false;
  shown_.fill(kUnknown);
}

TerminalSize TerminalScreen::measure() {
  TerminalSize measured = fallbackSize_;
  winsize ws{};
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    measured = {int(ws.ws_row), int(ws.ws_col)};
  if (measured.rows <= 0 || measured.columns <= 0)
    measured = {VideoMemory::kRows, VideoMemory::kColumns};
  if (measured != size_) resetScrollRegion(measured.rows);
  size_ = measured;
  return size_;
}

void TerminalScreen::resetScrollRegion(int rows) {
  // A scrolling region left behind by another program, or set for another
  // size, must not cut the screen: the writer never scrolls, but the
  // terminal's region decides what its own resize and clear do.
  if (terminfo_->scrollRegion.empty()) return;
  pending_ += terminfo_->filled(terminfo_->scrollRegion, 0, rows - 1);
  cursorRow_ = cursorColumn_ = 0;  // setting the region moves the cursor
}

std::string TerminalScreen::moveSequence(int row, int column) const {
  std::string best = terminfo_->filledOnce(terminfo_->cursorAddress, row - 1, column - 1);
  if (row != cursorRow_ || cursorColumn_ == 0) return best;
  const auto consider = [&best](std::string other) {
    if (!other.empty() && other.size() < best.size()) best = std::move(other);
  };
  consider(terminfo_->filledOnce(terminfo_->columnAddress, column - 1));
  if (column == cursorColumn_ + 1) consider(terminfo_->cursorRightOne);
  if (column > cursorColumn_)
    consider(terminfo_->filledOnce(terminfo_->cursorRight, column - cursorColumn_));
  return best;
}

void TerminalScreen::moveTo(int row, int column) {
  if (row == cursorRow_ && column == cursorColumn_) return;
  // A terminal that garbles moves made with attributes on gets them off.
  if (!terminfo_->movesInStandout && styleKnown_ &&
      (style_.bold || style_.blink || style_.reverse || style_.underline))
    resetStyle();
  pending_ += moveSequence(row, column);
  cursorRow_ = row;
  cursorColumn_ = column;
}

void TerminalScreen::setLineDrawing(bool on) {
  if (on == lineDrawing_) return;
  pending_ += on ? terminfo_->lineDrawingOn : terminfo_->lineDrawingOff;
  lineDrawing_ = on;
}

void TerminalScreen::resetStyle() {
  pending_ += terminfo_->normal;
  // Some terminals leave the line-drawing set with the attributes, some do
  // not: it is left here in any case.
  if (lineDrawing_) {
    pending_ += terminfo_->lineDrawingOff;
    lineDrawing_ = false;
  }
  style_ = CellStyle{};  // the terminal's own colours, no attributes
  styleKnown_ = true;
}

void TerminalScreen::setStyle(const CellStyle& want) {
  if (styleKnown_ && want == style_) return;
  // Attributes go off only all at once, and take the colours with them.
  if (!styleKnown_ || (style_.bold && !want.bold) || (style_.blink && !want.blink) ||
      (style_.reverse && !want.reverse) || (style_.underline && !want.underline))
    resetStyle();
  if (want.bold && !style_.bold) pending_ += terminfo_->bold;
  if (want.blink && !style_.blink) pending_ += terminfo_->blink;
  if (want.reverse && !style_.reverse) pending_ += terminfo_->reverse;
  if (want.underline && !style_.underline) pending_ += terminfo_->underline;
  if (want.foreground >= 0 && want.foreground != style_.foreground)
    pending_ += terminfo_->foreground[std::size_t(want.foreground)];
  if (want.background >= 0 && want.background != style_.background)
    pending_ += terminfo_->background[std::size_t(want.background)];
  style_ = want;
}

CellStyle TerminalScreen::styleOf(const ShownCell& cell) const {
  CellStyle style = StyleOfAttribute(cell.attribute, colours_);
  style.underline = colours_ == 0 && cell.piece == PieceSide::Black;
  return style;
}

std::uint32_t TerminalScreen::visible(const ShownCell& cell) {
  // The blank glyphs look alike. A blank's colours all count: a terminal's
  // cursor shows the colours of the cell it stands on.
  const GlyphId glyph = GlyphCharacter(cell.glyph) == U' ' ? GlyphId(' ') : cell.glyph;
  return glyph | std::uint32_t(cell.attribute) << 16 | std::uint32_t(cell.piece) << 24;
}

void TerminalScreen::put(int row, int column, const ShownCell& cell) {
  // The bottom right corner scrolls a terminal that wraps at once; such a
  // terminal gets its margins off for it, or the corner stays as it is.
  const bool corner = row == size_.rows && column == size_.columns && terminfo_->autoMargins &&
                      !terminfo_->wrapsLate;
  if (corner && (terminfo_->marginsOff.empty() || terminfo_->marginsOn.empty())) return;
  moveTo(row, column);
  setStyle(styleOf(cell));
  if (corner) pending_ += terminfo_->marginsOff;
  // Each glyph in the terminal's character set: never a control character.
  const TerminalCharacters::Rendering& shape = characters_.of(cell.glyph);
  setLineDrawing(shape.lineDrawing);
  pending_ += shape.bytes;
  if (corner) pending_ += terminfo_->marginsOn;
  if (onScreen(row, column)) shown(row, column) = visible(cell);
  // After the last column the cursor waits to wrap; where it then is
  // depends on the terminal, so it counts as unknown.
  cursorColumn_ = column == size_.columns ? 0 : column + 1;
  if (cursorColumn_ == 0) cursorRow_ = 0;
}

void TerminalScreen::drawCells(int row, int column, std::span<const ShownCell> cells) {
  if (row < 1 || row > size_.rows || column < 1 || column > size_.columns) return;
  const int end = column + std::min<int>(int(cells.size()), size_.columns - column + 1);
  const int first = column;
  const auto cell = [&](int c) -> const ShownCell& { return cells[std::size_t(c - first)]; };
  const auto isBlank = [&](int c) { return GlyphCharacter(cell(c).glyph) == U' '; };
  const auto alreadyShown = [&](int c) {
    return onScreen(row, c) && shown(row, c) == visible(cell(c));
  };
  const auto sameBlank = [&](int c, int as) {
    return isBlank(c) && cell(c).attribute == cell(as).attribute;
  };

  for (int c = first; c < end;) {
    if (alreadyShown(c)) {
      // A run the terminal shows already: move past it, or write it again
      // when that takes fewer bytes than the move.
      int next = c + 1;
      while (next < end && alreadyShown(next)) ++next;
      if (next == end) return;
      bool again = cursorRow_ == row && cursorColumn_ == c;
      std::size_t bytes = 0;
      for (int k = c; k < next && again; ++k) {
        const auto& shape = characters_.of(cell(k).glyph);
        again = styleKnown_ && styleOf(cell(k)) == style_ &&
                shape.lineDrawing == lineDrawing_;
        bytes += shape.bytes.size();
      }
      if (!again || bytes > moveSequence(row, next).size()) {
        c = next;
        continue;
      }
      for (; c < next; ++c) put(row, c, cell(c));
      continue;
    }
    // A run of blanks in one plain colour: erased in one sequence where the
    // terminal erases in the colours set (bce) and that is shorter.
    const CellStyle style = styleOf(cell(c));
    if (colours_ >= 8 && terminfo_->erasesToBackground && !terminfo_->eraseCharacters.empty() &&
        isBlank(c) && !style.bold && !style.blink && !style.reverse) {
      int next = c + 1;
      while (next < end && sameBlank(next, c)) ++next;
      // Shorter runs never pay for the erase and the move after it.
      constexpr int kShortestErased = 6;
      if (next - c >= kShortestErased) {
        moveTo(row, c);
        const std::string erase = terminfo_->filledOnce(terminfo_->eraseCharacters, next - c);
        const std::size_t after = next < end ? moveSequence(row, next).size() : 0;
        if (erase.size() + after < std::size_t(next - c)) {
          setStyle(style);
          pending_ += erase;  // the cursor stays where it is
          for (int k = c; k < next; ++k)
            if (onScreen(row, k)) shown(row, k) = visible(cell(k));
          c = next;
          continue;
        }
      }
      for (; c < next; ++c) put(row, c, cell(c));
      continue;
    }
    put(row, c, cell(c));
    ++c;
  }
}

void TerminalScreen::placeCursor(int column, int row) {
  moveTo(std::clamp(row, 1, std::max(1, size_.rows)),
         std::clamp(column, 1, std::max(1, size_.columns)));
}

void TerminalScreen::flush() {
  std::size_t sent = 0;
  while (sent < pending_.size()) {
    const ssize_t n = ::write(fd_, pending_.data() + sent, pending_.size() - sent);
    if (n > 0) {
      sent += std::size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      // A terminal that takes its time is waited for; one that has gone
      // away is not.
      pollfd writable{fd_, POLLOUT, 0};
      if (::poll(&writable, 1, -1) < 0 && errno != EINTR) break;
      if (writable.revents & (POLLERR | POLLHUP | POLLNVAL)) break;
    } else {
      break;  // the terminal is gone; its input tells the session so
    }
  }
  pending_.clear();
}

void TerminalScreen::repaintAll() {
  // The screen cleared to the terminal's own colours, so whatever lies
  // beyond 80x25 on a larger terminal is plain blank; the caller then draws
  // every cell.
  resetStyle();
  shown_.fill(kUnknown);
  if (!terminfo_->clearScreen.empty()) {
    pending_ += terminfo_->clearScreen;
    cursorRow_ = cursorColumn_ = 1;
    return;
  }
  cursorRow_ = cursorColumn_ = 0;
  moveTo(1, 1);
  if (!terminfo_->clearToEnd.empty()) {
    pending_ += terminfo_->clearToEnd;
    return;
  }
  for (int row = 1; row <= size_.rows; ++row) {
    moveTo(row, 1);
    pending_.append(std::size_t(std::max(0, size_.columns - (row == size_.rows ? 1 : 0))), ' ');
    cursorRow_ = cursorColumn_ = 0;
  }
}

void TerminalScreen::showNotice(std::string_view text) {
  repaintAll();
  // Plain ASCII only, in lines as wide as the terminal however narrow it
  // is, cut at spaces so that a word reads whole.
  std::string plain;
  for (const char c : text)
    if (c >= 0x20 && c < 0x7F) plain += c;
  const std::size_t width = std::size_t(std::max(1, size_.columns - 1));
  int row = 0;
  for (const std::string& line : WrappedLines(plain, width)) {
    if (++row > size_.rows) break;
    moveTo(row, 1);
    pending_ += line;
    cursorRow_ = cursorColumn_ = 0;
  }
  flush();
}

void TerminalScreen::bell() {
  pending_ += terminfo_->bell.empty() ? std::string("\a") : terminfo_->bell;
  flush();
}

void TerminalScreen::leaveScreen() {
  resetStyle();
  pending_ += terminfo_->originalColours;
  if (terminfo_->enterScreen.empty() && !terminfo_->clearScreen.empty()) {
    // No alternate screen to hand back (the Linux console, a vt100): the
    // screen is cleared as the quit clears it, so no menu stays above the
    // shell's prompt, and what is written after (a last message) starts at
    // the top.
    pending_ += terminfo_->clearScreen;
  } else {
    // The cursor at the bottom left.
    moveTo(std::max(1, size_.rows), 1);
  }
  pending_ += terminfo_->cursorNormal;
  pending_ += terminfo_->leaveScreen;
  forget();
}

void TerminalScreen::suspend() {
  leaveScreen();
  flush();
}

void TerminalScreen::resume() {
  pending_ += terminfo_->enterScreen;
  pending_ += terminfo_->cursorNormal;
  forget();
  resetScrollRegion(size_.rows);
  flush();
}

std::string TerminalScreen::restoreSequence() const {
  const std::string clear = terminfo_->enterScreen.empty() ? terminfo_->clearScreen : "";
  return terminfo_->normal + terminfo_->lineDrawingOff + terminfo_->originalColours + clear +
         terminfo_->cursorNormal + terminfo_->leaveScreen;
}

}  // namespace rookline::platform
