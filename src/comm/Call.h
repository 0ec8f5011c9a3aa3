#pragma once
// The Local Node's call, and every rule of it. Online is true while a call
// the station placed is up: its output to EchoTo::ScreenAndCall and
// EchoTo::Call reaches the line only then, and what it receives meanwhile
// comes from the other station. Off line, what it receives comes from its
// own modem, whose result words tell how a dial went.
//
// The call is pure: the port's carrier and the modem's words are handed in.
// Its transitions:
//   - Dialled: a dial command goes out. A call still up is dropped by the
//     dial; the station is offline and dialling.
//   - Connected: while dialling, the modem's CONNECT puts the station
//     online from the byte after it. NO CARRIER, BUSY, NO ANSWER,
//     NO DIALTONE or ERROR end the dial and leave it offline (DialFailed).
//     Nothing typed goes to the modem meanwhile, where it would abandon
//     the dial.
//   - Fell: online, the carrier, once seen up, is lost, or NO CARRIER
//     arrives with the carrier down (a call that fell before its carrier
//     was seen). The other station's typing cannot end the call: its
//     NO CARRIER comes with the carrier up.
//   - HungUp: the player hung up (on the modem-not-ready screen).
//   - WentOffline: the port closed, or the program starts afresh.
// The Remote Node never dials: it is never online and reads no results.
#include <string>

#include "comm/LineDecoder.h"
#include "comm/ModemResults.h"

namespace rookline::comm {

class Call {
 public:
  bool online() const { return online_; }
  bool dialling() const { return dialling_; }
  // Where the next byte received comes from: the other station while the
  // call is up, the station's own modem otherwise.
  ByteFrom sender() const { return online_ ? ByteFrom::OtherStation : ByteFrom::OwnModem; }

  // The number last entered in the dial window, offered again next time.
  std::string dialNumber;

  void dialled();
  void connected();
  void dialFailed();
  void fell();
  void hungUp();
  void wentOffline();

  // The modem's result word that the last byte received ended, with the
  // carrier as the port reports it: ends a dial, or a call already fallen.
  void followResult(ModemResult result, bool carrierLost);
  // Looks at the carrier: true when the call has fallen just now.
  bool followCarrier(bool portOpen, bool carrierLost);

 private:
  bool online_ = false;
  bool dialling_ = false;
  bool carrierSeen_ = false;  // the carrier was up at some time in this call
};

}  // namespace rookline::comm
