#include "comm/Call.h"

namespace rookline::comm {

void Call::dialled() {
  online_ = false;
  dialling_ = true;
  carrierSeen_ = false;
}

void Call::connected() {
  online_ = true;
  dialling_ = false;
}

void Call::dialFailed() {
  online_ = false;
  dialling_ = false;
}

void Call::fell() {
  online_ = false;
  carrierSeen_ = false;
}

void Call::hungUp() { wentOffline(); }

void Call::wentOffline() {
  online_ = false;
  dialling_ = false;
  carrierSeen_ = false;
}

void Call::followResult(ModemResult result, bool carrierLost) {
  if (online_) {
    if (result == ModemResult::NoCarrier && carrierLost) fell();
  } else if (dialling_ && result != ModemResult::None) {
    if (result == ModemResult::Connect)
      connected();
    else
      dialFailed();
  }
}

bool Call::followCarrier(bool portOpen, bool carrierLost) {
  if (!online_ || !portOpen) return false;
  if (!carrierLost) {
    carrierSeen_ = true;
    return false;
  }
  // A line with no carrier wire reads as lost all along; only a carrier
  // seen up and then lost ends the call.
  if (!carrierSeen_) return false;
  fell();
  return true;
}

}  // namespace rookline::comm
