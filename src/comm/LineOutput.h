#pragma once
// Line output and the in-band codes. Everything either station shows in its
// windows goes through EchoChar, EchoText and EchoLine, which write each byte
// to the local screen, to the line, or to both; ReceiveChar takes bytes from
// the line and consumes the colour codes.
#include <cstdint>
#include <string>
#include <string_view>

#include "comm/CommConfig.h"
#include "comm/LineCodes.h"
#include "comm/ModemResults.h"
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

  void EchoChar(std::uint8_t ch, EchoTo to);
  void EchoText(std::string_view text, EchoTo to);
  void EchoLine(std::string_view text, EchoTo to);
  bool ReceiveChar(std::uint8_t& ch);
  // The colour code ReceiveChar took last, 0 before any: a caller that saw a
  // byte waiting and got false back knows which colour the other station set.
  std::uint8_t LastColourCode() const { return lastColourCode_; }
  void ApplyColourCode(std::uint8_t ch);

  // The Local Node's call. Online is true while a call it placed is up:
  // its output to EchoTo::ScreenAndCall and EchoTo::Call reaches the line
  // only then, and what it receives meanwhile comes from the other station.
  // Off line, what it receives comes from its own modem, whose answers tell
  // how a dial went:
  //   - DialStarted(): a dial command is going out. Online falls (a call
  //     still up is dropped by the dial) and Dialling is set.
  //   - While dialling, the modem's CONNECT line puts the station online
  //     from the byte after it; NO CARRIER, BUSY, NO ANSWER, NO DIALTONE
  //     or ERROR end the dial and leave it offline. Nothing typed goes to
  //     the modem meanwhile, where it would abandon the dial.
  //   - Online, the call has fallen when the carrier, once seen up, is
  //     lost (FollowCarrier), or when NO CARRIER arrives with the carrier
  //     down (a call that fell before its carrier was seen). The other
  //     station's typing cannot end the call: its NO CARRIER comes with
  //     the carrier up.
  // The Remote Node never dials: it is never online and never reads results.
  bool Online = false;
  bool Dialling = false;
  std::string DialNumber;  // the number last entered in the dial window
  void DialStarted();
  // Takes the station offline when the call has fallen; true when it did.
  bool FollowCarrier();
  // True when the byte ReceiveChar took last came from the other station
  // (a call was up), false when it came from the station's own modem: only
  // the other station's '[' opens a command.
  bool FromOtherStation() const { return fromOtherStation_; }

  SerialPort& port() { return port_; }

 private:
  void followResult(ModemResult result);

  tui::Console& console_;
  SerialPort& port_;
  const CommConfig& config_;
  bool carrierSeen_ = false;  // the carrier was up at some time in this call
  bool fromOtherStation_ = false;
  std::uint8_t lastColourCode_ = 0;
  ModemResultReader results_;
};

}  // namespace rookline::comm
