#pragma once
// Line output and the in-band codes. Everything either station shows in its
// windows goes through EchoChar, EchoText and EchoLine, which write each byte
// to the local screen, to the line, or to both; ReceiveChar takes bytes from
// the line and consumes the colour codes.
#include <cstdint>
#include <string_view>

#include "comm/CommConfig.h"
#include "comm/SerialPort.h"
#include "tui/Console.h"
#include "tui/Keyboard.h"

namespace rookline::comm {

inline constexpr std::uint8_t WhiteColourCode = 0x9E;
inline constexpr std::uint8_t BlackColourCode = 0x9D;
inline constexpr std::uint8_t BoardFrameCode = 0x18;

// The bytes that act on the other station instead of showing there. Only
// the program's own drawing sends them; a key typed in the chat, in a
// command or into a field never does (and text fields refuse them).
inline constexpr bool IsInBandCode(std::uint8_t byte) {
  return byte == WhiteColourCode || byte == BlackColourCode || byte == BoardFrameCode;
}
static_assert(!tui::IsTextKey(WhiteColourCode) && !tui::IsTextKey(BlackColourCode) &&
              !tui::IsTextKey(BoardFrameCode));

class LineOutput {
 public:
  LineOutput(tui::Console& console, SerialPort& port, const CommConfig& config)
      : console_(console), port_(port), config_(config) {}

  void EchoChar(std::uint8_t ch, bool toScreen, bool toLine);
  void EchoText(std::string_view text, bool toScreen, bool toLine);
  void EchoLine(std::string_view text, bool toScreen, bool toLine);
  bool ReceiveChar(std::uint8_t& ch);
  void ApplyColourCode(std::uint8_t ch);

  // True from the Local Node's dial command until hang-up; the Local Node
  // passes it as the to-line flag of its output.
  bool Online = false;
  // True once the call placed by the last dial command has been seen up
  // (the port's carrier); the Local Node goes offline when such a call
  // falls. A dial command clears it, since dialling drops a call on purpose.
  bool CallSeen = false;

  SerialPort& port() { return port_; }

 private:
  tui::Console& console_;
  SerialPort& port_;
  const CommConfig& config_;
};

}  // namespace rookline::comm
