#include "comm/LineOutput.h"

namespace rookline::comm {

void LineOutput::EchoChar(std::uint8_t ch, EchoTo to) {
  const bool toScreen =
      to == EchoTo::Screen || to == EchoTo::ScreenAndLine || to == EchoTo::ScreenAndCall;
  const bool toLine = to == EchoTo::Line || to == EchoTo::ScreenAndLine ||
                      ((to == EchoTo::ScreenAndCall || to == EchoTo::Call) && Online);
  if (toScreen) {
    if (ch == WhiteColourCode || ch == BlackColourCode) {
      ApplyColourCode(ch);
    } else {
      console_.WriteChar(ch);
      if (ch == 0x0D) console_.WriteLineEnd();
    }
  }
  if (toLine) port_.SendByte(ch);
}

void LineOutput::EchoText(std::string_view text, EchoTo to) {
  for (const char c : text.substr(0, 80)) EchoChar(std::uint8_t(c), to);
}

void LineOutput::EchoLine(std::string_view text, EchoTo to) {
  EchoText(text, to);
  EchoChar(0x0D, to);
}

bool LineOutput::ReceiveChar(std::uint8_t& ch) {
  std::uint8_t byte = 0;
  if (!port_.TakeByte(byte)) return false;
  fromOtherStation_ = Online;
  followResult(results_.Feed(byte));
  if (byte == WhiteColourCode || byte == BlackColourCode) {
    ApplyColourCode(byte);
    lastColourCode_ = byte;
    ch = 0x20;
    return false;
  }
  ch = byte;
  return true;
}

void LineOutput::DialStarted() {
  Online = false;
  Dialling = true;
  carrierSeen_ = false;
  results_.Reset();
}

void LineOutput::followResult(ModemResult result) {
  if (Online) {
    if (result == ModemResult::NoCarrier && port_.CarrierLost()) {
      Online = false;
      carrierSeen_ = false;
    }
  } else if (Dialling && result != ModemResult::None) {
    Dialling = false;
    Online = result == ModemResult::Connect;
  }
}

bool LineOutput::FollowCarrier() {
  if (!Online || !port_.PortOpen()) return false;
  if (!port_.CarrierLost()) {
    carrierSeen_ = true;
    return false;
  }
  // A line with no carrier wire reads as lost all along; only a carrier
  // seen up and then lost ends the call.
  if (!carrierSeen_) return false;
  Online = false;
  carrierSeen_ = false;
  return true;
}

void LineOutput::ApplyColourCode(std::uint8_t ch) {
  if (ch == WhiteColourCode) console_.SetTextColour(config_.whiteColour);
  if (ch == BlackColourCode) console_.SetTextColour(config_.blackColour);
}

}  // namespace rookline::comm
