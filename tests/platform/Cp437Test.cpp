/*
 * Checks the code page 437 tables in both directions: from a byte to the glyph drawn for it and
 * its UTF-8 form, and from a typed Unicode character back to a byte. The way back has two grades.
 * The strict one gives a byte only to characters that have one of their own, while the lenient one
 * falls back to a look-alike or '?'. Samples in tables are joined by sweeps over whole ranges,
 * which catch a stray entry that the samples miss.
 */
#include <gtest/gtest.h>

#include "platform/pc/Cp437.h"

namespace rookline::platform {
namespace {

TEST(Cp437, GlyphsAsThePcDrawsThem) {
  struct Case {
    std::uint8_t byte;
    char32_t glyph;
  } cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x06, U'\u2660'}, {0x07, U'\u2022'},
      {0x0D, U'\u266A'}, {0x0F, U'\u263C'}, {0x18, U'\u2191'}, {0x1B, U'\u2190'}, {0x1E, U'\u25B2'},
      {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'},
      {0x82, U'\u00E9'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xBA, U'\u2551'},
      {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
      {0xE6, U'\u00B5'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'}, {0xFF, U' '},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437Glyph(c.byte), c.glyph) << int(c.byte);
  // The glyph decides the length: 0x82 is U+00E9 and takes two bytes, 0xC9 is U+2554 and takes
  // three, and ASCII stays one.
  EXPECT_EQ(Cp437Utf8(0x82), "\xC3\xA9");
  EXPECT_EQ(Cp437Utf8(0xC9), "\xE2\x95\x94");
  EXPECT_EQ(Cp437Utf8(0x41), "A");
}

// The sweep stops short of 0xFF, whose glyph is a plain space and so types as 0x20; the no-break
// space is what leads to 0xFF. Pictures drawn for bytes below 0x20 and for 0x7F find no byte, so
// typing one cannot produce a control code.
TEST(Cp437, TypedCharactersFindTheirByte) {
  // Every glyph of the upper half types as its own byte.
  for (int byte = 0x80; byte < 0xFF; ++byte)
    EXPECT_EQ(Cp437FromUnicode(Cp437Glyph(std::uint8_t(byte))), std::uint8_t(byte)) << byte;
  struct Case {
    char32_t typed;
    std::optional<std::uint8_t> byte;
  } cases[] = {
      {U'a', 'a'},       {U' ', ' '},       {U'~', '~'},
      {U'\u00E9', 0x82}, {U'\u00A0', 0xFF}, {U'\u03B2', 0xE1},  // no-break space, beta
      {U'\u263A', {}},   {U'\u2190', {}},   {U'\u2302', {}},    // control-code pictures
      {U'\u20AC', {}},   {U'\u4E2D', {}},   {U'\U0001F600', {}},
      {U'\x7F', {}},     {U'\x1B', {}},     {U'\u0085', {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437FromUnicode(c.typed), c.byte) << unsigned(c.typed);
}

// What a typed character leaves: its byte, a look-alike, '?', or nothing
// for what is no character of its own.
TEST(Cp437, EveryTypedCharacterLeavesOne) {
  struct Case {
    char32_t typed;
    // Empty means that nothing is sent, as for a combining accent or a control code; that differs
    // from '?', which stands in for a visible character without a likeness.
    std::optional<std::uint8_t> byte;
  } cases[] = {
      {U'a', 'a'},          {U'\u00E9', 0x82},       {U'\u00EF', 0x8B},  // its own byte
      {U'\u2014', '-'},     {U'\u2013', '-'},        {U'\u2212', '-'},   // dashes, minus
      {U'\u201C', '"'},     {U'\u201D', '"'},        {U'\u2018', '\''}, {U'\u2019', '\''},
      {U'\u2026', '.'},     {U'\u2009', ' '},        {U'\u2022', 0xF9},
      {U'\u00C3', 'A'},     {U'\u00F5', 'o'},        {U'\u0161', 's'},   {U'\u0142', 'l'},
      {U'\u00D7', 'x'},     {U'\u017E', 'z'},
      {U'\u20AC', '?'},     {U'\u4E2D', '?'},        {U'\U0001F600', '?'}, {U'\u263A', '?'},
      {U'\u0301', {}},      {U'\uFE0F', {}},         {U'\u200D', {}},    {U'\x1B', {}},
      {U'\x7F', {}},        {U'\u0085', {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437Typed(c.typed), c.byte) << unsigned(c.typed);
  // Never one of the line's in-band codes or a control code.
  for (char32_t typed = 0x20; typed < 0x3000; ++typed) {
    const auto byte = Cp437Typed(typed);
    if (!byte) continue;
    EXPECT_GE(*byte, 0x20) << unsigned(typed);
    // These two characters own 0x9D and 0x9E, so they alone may give them; a look-alike that
    // landed there would be taken for an in-band code.
    if (typed != U'\u00A5' && typed != U'\u20A7') {
      EXPECT_NE(*byte, 0x9D) << unsigned(typed);
      EXPECT_NE(*byte, 0x9E) << unsigned(typed);
    }
  }
}

}  // namespace
}  // namespace rookline::platform
