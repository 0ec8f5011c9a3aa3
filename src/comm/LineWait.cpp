/*
 * Waits for the line by looking in turn at the keyboard, the carrier and the receive ring, and
 * sleeping in the console's waiter between looks.
 */
#include "comm/LineWait.h"

#include <chrono>

#include "platform/event/Waiter.h"
#include "platform/pc/Keys.h"

namespace rookline::comm {
namespace {

constexpr std::chrono::seconds kCarrierCheck{1};

}  // namespace

LineWait WaitForLine(tui::Console& console, SerialPort& port, AfterCarrierLoss afterLoss) {
  auto& waiter = console.waiter();
  for (;;) {
    if (console.keyAmongWaiting(platform::keys::kEsc)) return LineWait::Esc;
    const bool lost = port.carrierLost();
    if (lost && afterLoss == AfterCarrierLoss::StopAtOnce) return LineWait::CarrierLost;
    if (port.bytesWaiting() > 0) return LineWait::Byte;
    if (lost) {
      // What came before the hang-up may still be on its way in.
      waiter.pump();
      if (port.bytesWaiting() == 0) return LineWait::CarrierLost;
    } else {
      // The deadline is at most a second ahead, so a silent carrier fall is found on a later pass.
      waiter.waitUntil(waiter.clock().now() + kCarrierCheck);
    }
  }
}

}  // namespace rookline::comm
