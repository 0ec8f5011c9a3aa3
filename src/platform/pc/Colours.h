#pragma once
// The sixteen colours of the PC text screen. A cell's attribute holds the
// text colour in its low four bits, the background (the first eight colours
// only) in the next three, and blinking in the top bit.
#include <cstdint>

namespace rookline::platform {

namespace colour {
inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kMagenta = 5;
inline constexpr int kBrown = 6;
inline constexpr int kLightGrey = 7;
inline constexpr int kDarkGrey = 8;
inline constexpr int kLightBlue = 9;
inline constexpr int kLightGreen = 10;
inline constexpr int kLightCyan = 11;
inline constexpr int kLightRed = 12;
inline constexpr int kLightMagenta = 13;
inline constexpr int kYellow = 14;
inline constexpr int kWhite = 15;
// Added to a text colour, makes it blink.
inline constexpr int kBlink = 0x80;
}  // namespace colour

// The attribute bits a text colour sets (its colour and blinking): a colour
// above 15 blinks in its low four bits, and only the low byte of any value
// counts, so no text colour reaches the background bits.
inline constexpr std::uint8_t kForegroundBits = 0x8F;
inline constexpr std::uint8_t Foreground(int textColour) {
  if (textColour > 15) textColour = (textColour & 15) + colour::kBlink;
  return std::uint8_t(textColour & kForegroundBits);
}

inline constexpr std::uint8_t TextAttribute(int textColour, int background) {
  return std::uint8_t((textColour & 0x8F) | ((background & 7) << 4));
}

}  // namespace rookline::platform
