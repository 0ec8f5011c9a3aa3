#pragma once
// How each glyph reaches the terminal in the character set its locale names.
// In UTF-8, every glyph as its UTF-8 bytes. In any other set: the set's own
// character where it has one (found with iconv), else the terminal's
// line-drawing character (terminfo's acsc, between smacs and rmacs), else a
// plain ASCII look-alike. No glyph is ever sent as a byte the terminal would
// take for a control: C0, DEL, or C1 (0x80-0x9F), where the bytes inside
// UTF-8 sequences land on an 8-bit terminal.
//
// It also reads typed characters back: in an 8-bit set a byte of the upper
// half is a character of that set, which becomes its code page 437 byte.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/ShownScreen.h"

namespace rookline::platform {

class TerminalCharacters {
 public:
  struct Rendering {
    std::string bytes;         // what is sent (in line-drawing mode when lineDrawing)
    bool lineDrawing = false;  // a character of the terminal's line-drawing set
  };
  // Typed bytes of an 8-bit set's upper half (0x80-0xFF) as code page 437
  // bytes; none for those that stand for no such byte.
  using UpperHalfInput = std::array<std::optional<std::uint8_t>, 128>;

  // UTF-8: every glyph as itself.
  static TerminalCharacters forUtf8();
  // The character set `codeset` (as nl_langinfo(CODESET) names it, an iconv
  // name); `lineDrawingPairs` is terminfo's acsc for the terminal, empty when
  // it has no line-drawing set. A set iconv does not know counts as ASCII.
  static TerminalCharacters forCodeset(std::string_view codeset,
                                       std::string_view lineDrawingPairs);

  bool utf8() const { return utf8_; }
  const std::string& codeset() const { return codeset_; }
  const Rendering& of(GlyphId glyph) const { return renderings_[glyph]; }
  const UpperHalfInput& upperHalfInput() const { return upperHalfInput_; }

 private:
  TerminalCharacters() = default;

  bool utf8_ = true;
  std::string codeset_ = "UTF-8";
  std::array<Rendering, kGlyphCount> renderings_{};
  UpperHalfInput upperHalfInput_{};
};

// The character set the environment's locale gives characters (LC_ALL,
// LC_CTYPE, LANG), adopted for LC_CTYPE; its name as nl_langinfo(CODESET)
// gives it. A locale that names UTF-8 but is not installed still means a
// UTF-8 terminal: "UTF-8" then. Numbers and dates stay in the C locale.
// With none of the three set, `utf8WhenUnset` says UTF-8 rather than
// plain ASCII.
std::string AdoptLocaleCharacterSet(bool utf8WhenUnset = false);

// Whether a character set name means UTF-8.
bool IsUtf8Name(std::string_view codeset);

}  // namespace rookline::platform
