// The UTF-8 decoder: texts and the characters, or the failure, they give.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/system/Utf8Decoder.h"

namespace rookline::platform {
namespace {

TEST(Utf8Decoder, WholeTexts) {
  struct Case {
    std::string text;
    std::optional<std::u32string> characters;
  } cases[] = {
      {"", U""},
      {"Kasparov", U"Kasparov"},
      {"J\xC3\xB6rg", U"J\u00F6rg"},                      // two bytes
      {"\xE2\x82\xA7", U"\u20A7"},                        // three: the peseta sign
      {"\xF0\x9F\x98\x80", U"\U0001F600"},                // four
      {"\xF4\x8F\xBF\xBF", U"\U0010FFFF"},                // the last character there is
      {"\xC3", std::nullopt},                             // cut short
      {"\xC3x", std::nullopt},                            // broken off
      {"\xA7", std::nullopt},                             // a continuation alone
      {"\xC0\xAF", std::nullopt},                         // overlong '/'
      {"\xE0\x80\xAF", std::nullopt},                     // overlong in three bytes
      {"\xF0\x80\x80\xAF", std::nullopt},                 // and in four
      {"\xED\xA0\x80", std::nullopt},                     // a surrogate
      {"\xF4\x90\x80\x80", std::nullopt},                 // beyond U+10FFFF
      {"\xF5\x80\x80\x80", std::nullopt},                 // a lead byte no character has
      {"J\xF6rg", std::nullopt},                          // Latin-1
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeUtf8(c.text), c.characters) << c.text;
}

TEST(Utf8Decoder, ABrokenCharacterLeavesTheByteThatBrokeItUntaken) {
  Utf8Decoder decoder;
  EXPECT_EQ(decoder.feed(0xE2), Utf8Decoder::Step::Pending);
  EXPECT_EQ(decoder.feed(0x82), Utf8Decoder::Step::Pending);
  EXPECT_EQ(decoder.feed('A'), Utf8Decoder::Step::Broken);
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(decoder.feed('A'), Utf8Decoder::Step::Character);
  EXPECT_EQ(decoder.character(), U'A');
}

TEST(Utf8Decoder, TheCharacterAtAPlace) {
  const std::string line = "a\xC3\xB6\xE2\x82";
  EXPECT_EQ(Utf8CharacterAt(line, 0), U'a');
  EXPECT_EQ(Utf8CharacterAt(line, 1), U'\u00F6');
  EXPECT_EQ(Utf8CharacterAt(line, 2), std::nullopt);  // inside a character
  EXPECT_EQ(Utf8CharacterAt(line, 3), std::nullopt);  // cut short by the line's end
  EXPECT_EQ(Utf8CharacterAt(line, 9), std::nullopt);
}

}  // namespace
}  // namespace rookline::platform
