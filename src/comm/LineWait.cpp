#include "comm/LineWait.h"

#include <chrono>

#include "platform/pc/Keys.h"

namespace rookline::comm {
namespace {

constexpr std::chrono::seconds kCarrierCheck{1};

}  // namespace

LineWait WaitForLine(tui::Console& console, SerialPort& port) {
  auto& waiter = console.waiter();
  for (;;) {
    if (console.KeyAmongWaiting(platform::keys::kEsc)) return LineWait::Esc;
    if (port.BytesWaiting() > 0) return LineWait::Byte;
    if (port.CarrierLost()) {
      // What came before the hang-up may still be on its way in.
      waiter.pump();
      if (port.BytesWaiting() == 0) return LineWait::CarrierLost;
    } else {
      waiter.waitUntil(waiter.clock().now() + kCarrierCheck);
    }
  }
}

}  // namespace rookline::comm
