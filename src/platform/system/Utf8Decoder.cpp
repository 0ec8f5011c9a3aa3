/*
 * Builds characters from UTF-8 one byte at a time. The first byte fixes the length and the top
 * bits, each continuation byte shifts in six more, and the finished value is checked before it
 * counts. Both free functions run a fresh decoder over a text: one needs the whole text to be well
 * formed, the other stops at the first character.
 */
#include "platform/system/Utf8Decoder.h"

namespace rookline::platform {

Utf8Decoder::Step Utf8Decoder::feed(std::uint8_t byte) {
  if (left_ > 0) {
    if ((byte & 0xC0) != 0x80) {
      left_ = 0;
      return Step::Broken;
    }
    point_ = (point_ << 6) | (byte & 0x3F);
    if (--left_ > 0) return Step::Pending;
    // Indexed by sequence length. E0 80 80 adds up to 0, below the 0x800 that three bytes need, so
    // it is Invalid.
    constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = point_ >= kShortest[length_] && point_ <= 0x10FFFF &&
                       !(point_ >= 0xD800 && point_ <= 0xDFFF);
    return valid ? Step::Character : Step::Invalid;
  }
  if (byte < 0x80) {
    point_ = byte;
    return Step::Character;
  }
  // 0x80-0xBF continue, 0xC0 and 0xC1 could only start an overlong form,
  // 0xF5 and above a character beyond U+10FFFF.
  if (byte < 0xC2 || byte > 0xF4) return Step::Invalid;
  length_ = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
  left_ = length_ - 1;
  // Keeps the payload bits of the first byte: for 0xE2 the length is 3, the mask 0x0F and the
  // result 2.
  point_ = byte & (0x7F >> length_);
  return Step::Pending;
}

std::optional<std::u32string> DecodeUtf8(std::string_view text) {
  Utf8Decoder decoder;
  std::u32string out;
  for (const char c : text) {
    switch (decoder.feed(std::uint8_t(c))) {
      case Utf8Decoder::Step::Pending:
        break;
      case Utf8Decoder::Step::Character:
        out.push_back(decoder.character());
        break;
      case Utf8Decoder::Step::Invalid:
      case Utf8Decoder::Step::Broken:
        return std::nullopt;
    }
  }
  // A text that ends inside a character has met no bad byte, so only this check refuses it.
  if (decoder.pending()) return std::nullopt;
  return out;
}

std::optional<char32_t> Utf8CharacterAt(std::string_view text, std::size_t at) {
  Utf8Decoder decoder;
  for (std::size_t i = at; i < text.size(); ++i) {
    const Utf8Decoder::Step step = decoder.feed(std::uint8_t(text[i]));
    if (step == Utf8Decoder::Step::Character) return decoder.character();
    if (step != Utf8Decoder::Step::Pending) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace rookline::platform
