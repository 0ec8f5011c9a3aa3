#include "platform/terminal/Cp437.h"

#include <algorithm>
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

std::optional<std::uint8_t> cp437FromUnicode(char32_t character) {
  if (character >= 0x20 && character < 0x7F) return std::uint8_t(character);
  const auto it = std::lower_bound(kReverse.begin(), kReverse.end(), character,
                                   [](const Reverse& r, char32_t c) { return r.character < c; });
  if (it == kReverse.end() || it->character != character) return std::nullopt;
  return it->byte;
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

std::string cp437Utf8(std::uint8_t byte) {
  std::string out;
  AppendUtf8(out, kCp437Glyphs[byte]);
  return out;
}

}  // namespace rookline::platform
