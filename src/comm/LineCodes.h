#pragma once
// The bytes that act on the other station instead of showing there: two
// colour codes, which each station turns into its own piece colours, and the
// frame code that opens and closes what the Remote Node draws in its Board
// Window. Each comes as a byte and as a one-byte text to build texts with.
// Beside them, the character that opens a command.
#include <cstdint>
#include <string>

namespace rookline::comm {

inline constexpr std::uint8_t WhiteColourCode = 0x9E;
inline constexpr std::uint8_t BlackColourCode = 0x9D;
inline constexpr std::uint8_t BoardFrameCode = 0x18;

// The character that opens a four-character command ("[e2e4") when the
// other station sends it to the Local Node; the rest of the time it is text.
inline constexpr std::uint8_t CommandOpenerCode = '[';

inline const std::string WhiteColourText(1, char(WhiteColourCode));
inline const std::string BlackColourText(1, char(BlackColourCode));
inline const std::string BoardFrameText(1, char(BoardFrameCode));

// Only the program's own drawing sends them; a key typed in the chat, in a
// command or into a field never does (and text fields refuse them).
inline constexpr bool IsInBandCode(std::uint8_t byte) {
  return byte == WhiteColourCode || byte == BlackColourCode || byte == BoardFrameCode;
}

}  // namespace rookline::comm
