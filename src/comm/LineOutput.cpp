#include "comm/LineOutput.h"

namespace rookline::comm {

void LineOutput::EchoChar(std::uint8_t ch, EchoTo to) {
  const bool toScreen =
      to == EchoTo::Screen || to == EchoTo::ScreenAndLine || to == EchoTo::ScreenAndCall;
  const bool toLine = to == EchoTo::Line || to == EchoTo::ScreenAndLine ||
                      ((to == EchoTo::ScreenAndCall || to == EchoTo::Call) && call.Online());
  if (toScreen) {
    if (ch == WhiteColourCode || ch == BlackColourCode) {
      applyColourCode(ch);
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

std::optional<LineEvent> LineOutput::Receive() {
  std::uint8_t byte = 0;
  if (!port_.TakeByte(byte)) return std::nullopt;
  const LineEvent event = decoder_.Feed(byte, call.Sender());
  call.FollowResult(event.result, port_.CarrierLost());
  if (event.kind == LineEventKind::WhiteColour) console_.SetTextColour(config_.whiteColour);
  if (event.kind == LineEventKind::BlackColour) console_.SetTextColour(config_.blackColour);
  return event;
}

void LineOutput::DialStarted() {
  call.Dialled();
  decoder_.ResetResults();
}

bool LineOutput::FollowCarrier() { return call.FollowCarrier(port_.PortOpen(), port_.CarrierLost()); }

void LineOutput::applyColourCode(std::uint8_t ch) {
  if (ch == WhiteColourCode) console_.SetTextColour(config_.whiteColour);
  if (ch == BlackColourCode) console_.SetTextColour(config_.blackColour);
}

}  // namespace rookline::comm
