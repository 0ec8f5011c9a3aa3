#include "comm/LineOutput.h"

#include "tui/Keyboard.h"

namespace rookline::comm {

// Only the program's own drawing sends the in-band codes: no key a player
// types into the chat, a command or a field is one of them.
static_assert(!tui::IsTextKey(WhiteColourCode) && !tui::IsTextKey(BlackColourCode) &&
              !tui::IsTextKey(BoardFrameCode));

void LineOutput::echoChar(std::uint8_t ch, EchoTo to) {
  const bool toScreen =
      to == EchoTo::Screen || to == EchoTo::ScreenAndLine || to == EchoTo::ScreenAndCall;
  const bool toLine = to == EchoTo::Line || to == EchoTo::ScreenAndLine ||
                      ((to == EchoTo::ScreenAndCall || to == EchoTo::Call) && call.online());
  if (toScreen) {
    if (ch == WhiteColourCode || ch == BlackColourCode) {
      applyColourCode(ch);
    } else {
      console_.writeChar(ch);
      if (ch == 0x0D) console_.writeLineEnd();
    }
  }
  if (toLine) port_.sendByte(ch);
}

void LineOutput::echoText(std::string_view text, EchoTo to) {
  for (const char c : text.substr(0, 80)) echoChar(std::uint8_t(c), to);
}

void LineOutput::echoLine(std::string_view text, EchoTo to) {
  echoText(text, to);
  echoChar(0x0D, to);
}

std::optional<LineEvent> LineOutput::receive() {
  std::uint8_t byte = 0;
  if (!port_.takeByte(byte)) return std::nullopt;
  const LineEvent event = decoder_.feed(byte, call.sender());
  call.followResult(event.result, port_.carrierLost());
  // A modem slower on its line than on its port carries the boards at the
  // rate it connected at; a CONNECT without one leaves the port's.
  if (event.result == ModemResult::Connect) port_.lineArrival().setConnectRate(decoder_.connectRate());
  if (event.kind == LineEventKind::WhiteColour) console_.setTextColour(config_.whiteColour);
  if (event.kind == LineEventKind::BlackColour) console_.setTextColour(config_.blackColour);
  return event;
}

void LineOutput::dialStarted() {
  call.dialled();
  decoder_.resetResults();
}

bool LineOutput::followCarrier() { return call.followCarrier(port_.portOpen(), port_.carrierLost()); }

void LineOutput::applyColourCode(std::uint8_t ch) {
  if (ch == WhiteColourCode) console_.setTextColour(config_.whiteColour);
  if (ch == BlackColourCode) console_.setTextColour(config_.blackColour);
}

}  // namespace rookline::comm
