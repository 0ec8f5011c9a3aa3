#pragma once
// Waiting for the other station in the middle of something it began (a
// board frame, a command), while the player can give up on it.
#include "comm/SerialPort.h"
#include "tui/Console.h"

namespace rookline::comm {

enum class LineWait {
  Byte,         // a byte is waiting in the receive ring
  Esc,          // the player pressed Esc; the key stays for the caller's loop
  CarrierLost,  // the call has fallen (see AfterCarrierLoss)
};

// What a wait does with the bytes still to be read once the carrier has
// fallen. A modem puts its own words (NO CARRIER) on the line after the
// call's last bytes, with nothing to tell them apart.
enum class AfterCarrierLoss {
  // A terminal shows everything the line brought, the modem's words too:
  // the wait ends only when the line is lost and empty.
  ReadWhatCame,
  // What comes after the fall cannot be the other player's: the wait ends
  // as soon as the carrier is lost, whatever is still to be read.
  StopAtOnce,
};

// Blocks until one of them. The player's Esc comes first (a peer that
// begins and sends nothing more must not hold the station), then the rule
// for a fallen carrier, then a waiting byte. A real serial port does not
// wake the station when DCD falls, so the wait looks at the carrier each
// second.
LineWait WaitForLine(tui::Console& console, SerialPort& port, AfterCarrierLoss afterLoss);

}  // namespace rookline::comm
