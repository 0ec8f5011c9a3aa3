#pragma once
// The one UTF-8 decoder: typed keys, PGN files and PGN names are read
// through it. It is strict (RFC 3629): a character is its shortest form, at
// most U+10FFFF and no surrogate; anything else is no character.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rookline::platform {

class Utf8Decoder {
 public:
  enum class Step {
    Pending,    // the byte continues a character not yet complete
    Character,  // a character is complete: character()
    Invalid,    // the byte, with what came before it, is no character: dropped
    // The character begun before the byte is broken off by it (it is no
    // continuation byte) and dropped; the byte itself is not taken.
    Broken,
  };

  Step feed(std::uint8_t byte);
  char32_t character() const { return point_; }
  bool pending() const { return left_ > 0; }
  void reset() { left_ = 0; }

 private:
  char32_t point_ = 0;
  int length_ = 0;
  int left_ = 0;  // continuation bytes still to come
};

// The characters of a whole text; nothing when it is not well-formed UTF-8.
std::optional<std::u32string> DecodeUtf8(std::string_view text);

// The character whose sequence starts at text[at], when a whole, valid one
// does.
std::optional<char32_t> Utf8CharacterAt(std::string_view text, std::size_t at);

}  // namespace rookline::platform
