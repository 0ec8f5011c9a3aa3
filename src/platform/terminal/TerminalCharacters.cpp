#include "platform/terminal/TerminalCharacters.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <iterator>

#include "platform/pc/Cp437.h"

namespace rookline::platform {
namespace {

// One conversion direction of iconv, closed with its owner.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from)
      : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // The whole of `in` converted, or nothing when any of it cannot be.
  std::optional<std::string> convert(std::string in) const {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // the initial shift state
    char out[16];
    char* inAt = in.data();
    std::size_t inLeft = in.size();
    char* outAt = out;
    std::size_t outLeft = sizeof out;
    if (iconv(cd_, &inAt, &inLeft, &outAt, &outLeft) == std::size_t(-1) || inLeft != 0)
      return std::nullopt;
    // A stateful set's return to its initial state counts too.
    if (iconv(cd_, nullptr, nullptr, &outAt, &outLeft) == std::size_t(-1)) return std::nullopt;
    return std::string(out, std::size_t(outAt - out));
  }

 private:
  iconv_t cd_;
};

// Whether a terminal of an 8-bit set shows the byte as a character: not a
// C0 control, not DEL, not a C1 control.
bool Printable(std::uint8_t byte) {
  return byte >= 0x20 && byte != 0x7F && !(byte >= 0x80 && byte <= 0x9F);
}

// The VT100 line-drawing character with the same shape, as acsc names it;
// 0 when there is none. Double lines take the single line's shape.
char LineDrawingOf(char32_t c) {
  switch (c) {
    case U'\u2500': case U'\u2550': return 'q';  // horizontal
    case U'\u2502': case U'\u2551': return 'x';  // vertical
    case U'\u250C': case U'\u2554': case U'\u2553': case U'\u2552': return 'l';
    case U'\u2510': case U'\u2557': case U'\u2556': case U'\u2555': return 'k';
    case U'\u2514': case U'\u255A': case U'\u2559': case U'\u2558': return 'm';
    case U'\u2518': case U'\u255D': case U'\u255C': case U'\u255B': return 'j';
    case U'\u251C': case U'\u2560': case U'\u255E': case U'\u255F': return 't';
    case U'\u2524': case U'\u2563': case U'\u2561': case U'\u2562': return 'u';
    case U'\u252C': case U'\u2566': case U'\u2564': case U'\u2565': return 'w';
    case U'\u2534': case U'\u2569': case U'\u2567': case U'\u2568': return 'v';
    case U'\u253C': case U'\u256C': case U'\u256A': case U'\u256B': return 'n';
    case U'\u2591': case U'\u2592': case U'\u2593': return 'a';  // shades: the checkerboard
    case U'\u2588': return '0';                                   // the full block
    case U'\u00B0': return 'f';
    case U'\u00B1': return 'g';
    case U'\u00B7': case U'\u2219': case U'\u2022': return '~';  // bullets
    case U'\u2264': return 'y';
    case U'\u2265': return 'z';
    case U'\u03C0': return '{';
    case U'\u00A3': return '}';
    case U'\u2190': return ',';
    case U'\u2192': return '+';
    case U'\u2191': return '-';
    case U'\u2193': return '.';
    default: return 0;
  }
}

// A plain ASCII character that looks like the glyph; 0 when none does.
char AsciiLookAlike(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return char(c);
  // Latin-1's letters without their accents.
  constexpr std::string_view kLatin1Letters =
      "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYPsaaaaaaaceeeeiiiidnooooo/ouuuuypy";
  if (c >= 0xC0 && c <= 0xFF) return kLatin1Letters[c - 0xC0];
  if (c >= U'\u2500' && c <= U'\u257F') {  // box drawing
    const char shape = LineDrawingOf(c);
    return shape == 'q' ? '-' : shape == 'x' ? '|' : '+';
  }
  if (c >= U'\u2580' && c <= U'\u2593') return '#';  // blocks and shades
  switch (c) {
    case U'\u2190': case U'\u25C4': return '<';
    case U'\u2192': case U'\u25BA': return '>';
    case U'\u2191': case U'\u25B2': return '^';
    case U'\u2193': case U'\u25BC': return 'v';
    case U'\u2195': return '|';
    case U'\u2194': return '-';
    case U'\u25A0': case U'\u25AC': return '#';
    case U'\u00B7': case U'\u2219': case U'\u2022': return '.';
    case U'\u00B0': case U'\u25CB': case U'\u25D8': case U'\u25D9': return 'o';
    case U'\u2302': return '^';
    case U'\u2660': case U'\u2663': case U'\u2665': case U'\u2666': case U'\u263C': return '*';
    case U'\u263A': case U'\u263B': return 'o';
    default: return 0;
  }
}

std::uint32_t Utf8Decode(const std::string& text) {
  // Only ever handed one well-formed character by iconv.
  const auto byte = [&](std::size_t i) { return std::uint32_t(std::uint8_t(text[i])); };
  if (text.size() == 1) return byte(0);
  if (text.size() == 2) return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
  if (text.size() == 3) return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
  return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
}

}  // namespace

bool IsUtf8Name(std::string_view codeset) {
  std::string plain;
  for (const char c : codeset)
    if (c != '-' && c != '_') plain += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return plain == "utf8";
}

TerminalCharacters TerminalCharacters::forUtf8() {
  TerminalCharacters set;
  for (GlyphId glyph = 0; glyph < kGlyphCount; ++glyph)
    AppendUtf8(set.renderings_[glyph].bytes, GlyphCharacter(glyph));
  return set;
}

TerminalCharacters TerminalCharacters::forCodeset(std::string_view codeset,
                                                  std::string_view lineDrawingPairs) {
  if (IsUtf8Name(codeset)) return forUtf8();
  TerminalCharacters set;
  set.utf8_ = false;
  set.codeset_ = std::string(codeset);
  const Converter toSet(set.codeset_, "UTF-8");
  const Converter lookAlike(set.codeset_ + "//TRANSLIT", "UTF-8");
  const Converter fromSet("UTF-8", set.codeset_);

  for (GlyphId glyph = 0; glyph < kGlyphCount; ++glyph) {
    const char32_t c = GlyphCharacter(glyph);
    Rendering& out = set.renderings_[glyph];
    if (c >= 0x20 && c < 0x7F) {
      out.bytes = std::string(1, char(c));
      continue;
    }
    // The set's own character, when it is one byte the terminal prints: a
    // character of a multi-byte set may be drawn two cells wide.
    if (toSet.ok()) {
      std::string utf8;
      AppendUtf8(utf8, c);
      if (const auto bytes = toSet.convert(utf8); bytes && bytes->size() == 1 &&
                                                   Printable(std::uint8_t((*bytes)[0]))) {
        out.bytes = *bytes;
        continue;
      }
    }
    if (glyph >= kFirstChessSymbol) {
      // The chess symbols fall back to the pieces' letters.
      const int symbol = glyph - kFirstChessSymbol;
      out.bytes = std::string(1, char(symbol < 6 ? "KQRBNP"[symbol] : "kqrbnp"[symbol - 6]));
      continue;
    }
    if (const char shape = LineDrawingOf(c); shape != 0) {
      for (std::size_t i = 0; i + 1 < lineDrawingPairs.size(); i += 2) {
        const auto terminal = std::uint8_t(lineDrawingPairs[i + 1]);
        if (lineDrawingPairs[i] == shape && terminal >= 0x20 && terminal < 0x7F) {
          out.bytes = std::string(1, char(terminal));
          out.lineDrawing = true;
          break;
        }
      }
      if (out.lineDrawing) continue;
    }
    // What iconv gives as the nearest character (e for é), unless it is
    // its own mark for "none" ('?').
    if (lookAlike.ok()) {
      std::string utf8;
      AppendUtf8(utf8, c);
      if (const auto bytes = lookAlike.convert(utf8); bytes && bytes->size() == 1 &&
                                                      (*bytes)[0] != '?' &&
                                                      Printable(std::uint8_t((*bytes)[0]))) {
        out.bytes = *bytes;
        continue;
      }
    }
    const char plain = AsciiLookAlike(c);
    out.bytes = std::string(1, plain != 0 ? plain : '?');
  }
  // Blank glyphs stay blank, whatever look-alike their code point has.
  for (const std::uint8_t blank : {0x00, 0xFF}) set.renderings_[blank] = {" ", false};

  if (fromSet.ok()) {
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      const auto utf8 = fromSet.convert(std::string(1, char(byte)));
      if (!utf8 || utf8->empty()) continue;
      set.upperHalfInput_[std::size_t(byte - 0x80)] = Cp437Typed(Utf8Decode(*utf8));
    }
  }
  return set;
}

namespace {
// Where the locale's character set is named, first the one that wins.
constexpr const char* kLocaleVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
}  // namespace

std::string AdoptLocaleCharacterSet(bool utf8WhenUnset) {
  const bool anyNamed = std::any_of(std::begin(kLocaleVariables), std::end(kLocaleVariables),
                                 [](const char* variable) {
                                   const char* value = std::getenv(variable);
                                   return value != nullptr && *value != '\0';
                                 });
  if (!anyNamed && utf8WhenUnset) {
    // C.UTF-8 is in every glibc; where it is missing the characters are
    // still written as UTF-8, as for a UTF-8 locale not installed.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C");
    return "UTF-8";
  }
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    const std::string name = codeset != nullptr && *codeset ? codeset : "ANSI_X3.4-1968";
    return IsUtf8Name(name) ? "UTF-8" : name;
  }
  // Not installed: a name that says UTF-8 still says what the terminal
  // speaks; anything else is taken as plain ASCII.
  std::string_view named;
  for (const char* variable : kLocaleVariables) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      named = value;
      break;
    }
  }
  const std::size_t dot = named.find('.');
  const std::string_view codeset =
      dot == std::string_view::npos ? std::string_view() : named.substr(dot + 1, named.find('@') - dot - 1);
  std::setlocale(LC_CTYPE, "C");
  return IsUtf8Name(codeset) ? "UTF-8" : "ANSI_X3.4-1968";
}

}  // namespace rookline::platform
