#include "platform/pc/Cp437.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace rookline::platform {
namespace {

struct Reverse {
  char32_t character;
  std::uint8_t byte;
};

// Characters that look the same as a glyph of the table and that keyboards
// and input methods commonly produce instead of it.
constexpr Reverse kLookalikes[] = {
    {U'\u00A0', 0xFF},  // no-break space: the PC's blank 0xFF
    {U'\u03B2', 0xE1},  // Greek beta, drawn like sharp s
    {U'\u03BC', 0xE6},  // Greek mu, the micro sign's twin
    {U'\u2126', 0xEA},  // ohm sign
    {U'\u2205', 0xED},  // empty set, drawn like phi
    {U'\u2208', 0xEE},  // element of, drawn like epsilon
};

constexpr std::size_t kReverseSize = (0xFF - 0x80) + std::size(kLookalikes);

// The upper half of the table, bytes 0x80-0xFE, sorted by character for a
// binary search, with the look-alikes added.
constexpr std::array<Reverse, kReverseSize> BuildReverse() {
  std::array<Reverse, kReverseSize> out{};
  std::size_t n = 0;
  for (int byte = 0x80; byte < 0xFF; ++byte)
    out[n++] = {kCp437Glyphs[std::size_t(byte)], std::uint8_t(byte)};
  for (const Reverse& r : kLookalikes) out[n++] = r;
  std::sort(out.begin(), out.end(),
            [](const Reverse& a, const Reverse& b) { return a.character < b.character; });
  return out;
}

constexpr auto kReverse = BuildReverse();

constexpr bool NoDuplicates() {
  for (std::size_t i = 1; i < kReverse.size(); ++i)
    if (kReverse[i - 1].character == kReverse[i].character) return false;
  return true;
}
static_assert(NoDuplicates(), "each typed character stands for one byte");

// Nothing in the table may reach a terminal as a control character, and
// every glyph is one UTF-16 unit, at most three bytes of UTF-8.
constexpr bool AllGlyphsPrintable() {
  for (const char32_t c : kCp437Glyphs)
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c >= 0xD800) return false;
  return true;
}
static_assert(AllGlyphsPrintable());

}  // namespace

std::optional<std::uint8_t> Cp437FromUnicode(char32_t character) {
  if (character >= 0x20 && character < 0x7F) return std::uint8_t(character);
  const auto it = std::lower_bound(kReverse.begin(), kReverse.end(), character,
                                   [](const Reverse& r, char32_t c) { return r.character < c; });
  if (it == kReverse.end() || it->character != character) return std::nullopt;
  return it->byte;
}

namespace {

// The bare letters of U+00C0-U+017F, for the accented letters the set lacks.
constexpr std::string_view kBareLatinLetters =
    "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTs"
    "aaaaaaaceeeeiiiidnooooo/ouuuuyty"
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGg"
    "GgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSs"
    "SsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
static_assert(kBareLatinLetters.size() == 0x180 - 0xC0);

struct LookAlike {
  char32_t first, last;  // a range of characters
  std::uint8_t byte;
};

constexpr LookAlike kTypedLookAlikes[] = {
    {U'\u2000', U'\u200A', ' '},     // the typographic spaces
    {U'\u202F', U'\u202F', ' '},     {U'\u205F', U'\u205F', ' '},
    {U'\u3000', U'\u3000', ' '},     {U'\u2010', U'\u2015', '-'},  // hyphens and dashes
    {U'\u2212', U'\u2212', '-'},     // minus sign
    {U'\u2018', U'\u201B', '\''},    // single quotes
    {U'\u2032', U'\u2032', '\''},    // prime
    {U'\u201C', U'\u201F', '"'},     // double quotes
    {U'\u2033', U'\u2033', '"'},     // double prime
    {U'\u2039', U'\u2039', '<'},     {U'\u203A', U'\u203A', '>'},
    {U'\u2026', U'\u2026', '.'},     // ellipsis
    {U'\u2022', U'\u2022', 0xF9},    // bullet: the PC's bullet operator
    {U'\u2044', U'\u2044', '/'},     // fraction slash
};

bool LeavesNoCharacter(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) ||  // control codes are no typed characters
         (c >= 0x0300 && c <= 0x036F) ||           // combining marks
         (c >= 0xFE00 && c <= 0xFE0F) ||  // variation selectors
         (c >= 0x200B && c <= 0x200D) || c == 0xFEFF;
}

}  // namespace

std::optional<std::uint8_t> Cp437Typed(char32_t character) {
  if (const auto byte = Cp437FromUnicode(character)) return byte;
  if (LeavesNoCharacter(character)) return std::nullopt;
  if (character >= 0xC0 && character < 0x180) {
    const char bare = kBareLatinLetters[std::size_t(character - 0xC0)];
    return Cp437FromUnicode(char32_t(bare));
  }
  for (const LookAlike& alike : kTypedLookAlikes)
    if (character >= alike.first && character <= alike.last) return alike.byte;
  return std::uint8_t('?');
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

std::string Cp437Utf8(std::uint8_t byte) {
  std::string out;
  AppendUtf8(out, kCp437Glyphs[byte]);
  return out;
}

}  // namespace rookline::platform
