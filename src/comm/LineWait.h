#pragma once
// Waiting for the other station in the middle of something it began (a
// board frame, a command), while the player can give up on it.
#include "comm/SerialPort.h"
#include "tui/Console.h"

namespace rookline::comm {

enum class LineWait {
  Byte,         // a byte is waiting in the receive ring
  Esc,          // the player pressed Esc; the key stays for the caller's loop
  CarrierLost,  // the call has fallen and every byte it brought is taken
};

// Blocks until one of them. The rule, the same for every such wait: the
// player's Esc comes first (a peer that begins and sends nothing more must
// not hold the station); then whatever the line has brought, even after its
// carrier has fallen, so a command or frame that arrived whole is served
// whole; only a line that is lost and empty ends the wait. A real serial
// port does not wake the station when DCD falls, so the wait looks at the
// carrier each second.
LineWait WaitForLine(tui::Console& console, SerialPort& port);

}  // namespace rookline::comm
