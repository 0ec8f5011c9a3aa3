#include "comm/Call.h"

namespace rookline::comm {

void Call::Dialled() {
  online_ = false;
  dialling_ = true;
  carrierSeen_ = false;
}

void Call::Connected() {
  online_ = true;
  dialling_ = false;
}

void Call::DialFailed() {
  online_ = false;
  dialling_ = false;
}

void Call::Fell() {
  online_ = false;
  carrierSeen_ = false;
}

void Call::HungUp() { WentOffline(); }

void Call::WentOffline() {
  online_ = false;
  dialling_ = false;
  carrierSeen_ = false;
}

void Call::FollowResult(ModemResult result, bool carrierLost) {
  if (online_) {
    if (result == ModemResult::NoCarrier && carrierLost) Fell();
  } else if (dialling_ && result != ModemResult::None) {
    if (result == ModemResult::Connect)
      Connected();
    else
      DialFailed();
  }
}

bool Call::FollowCarrier(bool portOpen, bool carrierLost) {
  if (!online_ || !portOpen) return false;
  if (!carrierLost) {
    carrierSeen_ = true;
    return false;
  }
  // A line with no carrier wire reads as lost all along; only a carrier
  // seen up and then lost ends the call.
  if (!carrierSeen_) return false;
  Fell();
  return true;
}

}  // namespace rookline::comm
