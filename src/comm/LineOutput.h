#pragma once
// The station's end of the line. Everything either station shows in its
// windows goes through EchoChar, EchoText and EchoLine, which write each byte
// to the local screen, to the line, or to both; Receive takes the bytes from
// the line through the LineDecoder and keeps the Call up to date.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "comm/Call.h"
#include "comm/CommConfig.h"
#include "comm/LineDecoder.h"
#include "comm/LineCodes.h"
#include "comm/SerialPort.h"
#include "tui/Console.h"

namespace rookline::comm {

// Where output goes.
enum class EchoTo {
  Screen,         // this station's screen only
  Line,           // the line only
  ScreenAndLine,  // both
  // The screen, and the line while the Local Node's call is up (Online):
  // how the Local Node shows what both players are to see.
  ScreenAndCall,
  // The line while the call is up, nothing otherwise: what only the other
  // station shows, such as the frame codes around a board.
  Call,
};

class LineOutput {
 public:
  LineOutput(tui::Console& console, SerialPort& port, const CommConfig& config)
      : console_(console), port_(port), config_(config) {}

  void echoChar(std::uint8_t ch, EchoTo to);
  void echoText(std::string_view text, EchoTo to);
  void echoLine(std::string_view text, EchoTo to);
  // The white- or black-piece colour from here on, where `to` says.
  void echoWhiteColour(EchoTo to) { echoChar(WhiteColourCode, to); }
  void echoBlackColour(EchoTo to) { echoChar(BlackColourCode, to); }

  // Takes the next byte from the line, when one is waiting, and tells what
  // it is (LineDecoder). A colour code takes effect on this screen at once
  // and the event says which it was; a modem result word moves the call;
  // everything else is the caller's to act on.
  std::optional<LineEvent> receive();
  // Which station reads the line from now on (each node loop says so as it
  // starts); a frame half received is forgotten.
  void readAs(LineReader reader) { decoder_ = LineDecoder(reader); }
  // True while a board frame from the other station is open.
  bool inFrame() const { return decoder_.inFrame(); }
  // The open frame is given up (its call fell): the next frame code opens one.
  void endFrame() { decoder_.endFrame(); }

  // The Local Node's call (see Call): every rule of it lives there.
  Call call;
  // A dial command is going out: the call is dialling and the modem's
  // results are read from its next line.
  void dialStarted();
  // Looks at the port's carrier; true when the call has fallen just now.
  bool followCarrier();

  SerialPort& port() { return port_; }

 private:
  void applyColourCode(std::uint8_t ch);

  tui::Console& console_;
  SerialPort& port_;
  const CommConfig& config_;
  LineDecoder decoder_{LineReader::LocalNode};
};

}  // namespace rookline::comm
