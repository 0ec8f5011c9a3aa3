// The Local Node's receive path and the command interpreter behind it:
// bytes from the other station in any pieces ('[' commands among them, so
// keywords and moves run from the line), the player typing keys and
// commands of their own, time passing and the carrier coming and going.
// Dialogs opened by SAVE, LOAD, CONF, TIME, DIAL, OVER and HELP take their
// keys from the same stream. The run ends as a player ends it: the line
// drops, then Esc and Yes as often as open dialogs need (with what a
// dialog's field takes to let go first).
//
// Properties, at every wait: the game is one the station can hold (every
// square a piece or empty, the move number within the history, nothing
// recorded past the current half-move) and the console keeps its window
// and cursor on the screen. At the end: Esc still ends the program with
// exit code 0, and every board or list frame sent to the other station was
// closed: no frame code goes out but the program's own (a frame code that
// came in a command from the line is no part of it, so F3 cannot send it
// back).
#include "LocalNodeRun.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return rookline::fuzz::local_node::RunLocalNode(data, size, false);
}
