// The line decoder: byte strings and the events each reader gets from them.
#include <gtest/gtest.h>

#include <string>

#include "comm/LineCodes.h"
#include "comm/LineDecoder.h"

namespace rookline::comm {
namespace {

// The events as text: a character as itself, a control code as ^ and its
// letter, the codes in braces, a result word after the byte that ended it.
std::string Render(const LineEvent& event) {
  std::string out;
  switch (event.kind) {
    case LineEventKind::Character:
      out = std::string(1, char(event.byte));
      break;
    case LineEventKind::Control:
      out = std::string("^") + char('@' + event.byte);
      break;
    case LineEventKind::WhiteColour:
      out = "{W}";
      break;
    case LineEventKind::BlackColour:
      out = "{B}";
      break;
    case LineEventKind::FrameOpened:
      out = "{frame";
      break;
    case LineEventKind::FrameClosed:
      out = "frame}";
      break;
    case LineEventKind::CommandOpened:
      out = "{cmd}";
      break;
    case LineEventKind::StrayCode:
      out = "{stray}";
      break;
  }
  switch (event.result) {
    case ModemResult::None:
      break;
    case ModemResult::Connect:
      out += "(CONNECT)";
      break;
    case ModemResult::NoCarrier:
      out += "(NO CARRIER)";
      break;
    case ModemResult::Failed:
      out += "(FAILED)";
      break;
  }
  return out;
}

std::string Decode(LineDecoder& decoder, std::string_view bytes, ByteFrom from) {
  std::string out;
  for (const char c : bytes) {
    const LineEvent event = decoder.feed(std::uint8_t(c), from);
    EXPECT_EQ(event.byte, std::uint8_t(c));  // every byte gives one event, itself
    out += Render(event);
  }
  return out;
}

const std::string W = WhiteColourText;
const std::string B = BlackColourText;
const std::string F = BoardFrameText;

struct Case {
  LineReader reader;
  ByteFrom from;
  std::string bytes;
  std::string events;
};

TEST(LineDecoder, EventsOfEachReader) {
  using enum LineReader;
  constexpr ByteFrom kOther = ByteFrom::OtherStation;
  constexpr ByteFrom kModem = ByteFrom::OwnModem;
  const Case cases[] = {
      // Text and the control codes the screen acts on, alike for both.
      {RemoteNode, kOther, "ab 1", "ab 1"},
      {LocalNode, kOther, "hi\r\n\a\b", "hi^M^J^G^H"},
      {RemoteNode, kOther, "\x1b\x7f\x01\x0c", "\x1b\x7f\x01\x0c"},  // no other byte is a control
      // Colour codes, anywhere and to either reader.
      {RemoteNode, kOther, W + "K" + B + "k", "{W}K{B}k"},
      {LocalNode, kModem, B + W, "{B}{W}"},
      // Board frames at the Remote Node: codes alternate, what is inside is text.
      {RemoteNode, kOther, F + W + "R\r\n" + F + "x", "{frame{W}R^M^Jframe}x"},
      {RemoteNode, kOther, F + F + F, "{frameframe}{frame"},
      // A frame code means nothing to the Local Node.
      {LocalNode, kOther, F + "a" + F, "{stray}a{stray}"},
      // '[' opens a command only when the other station sends it.
      {LocalNode, kOther, "[MOVE", "{cmd}MOVE"},
      {LocalNode, kOther, "[[", "{cmd}{cmd}"},
      {LocalNode, kModem, "ATDT[::1]:6464\r", "ATDT[::1]:6464^M"},
      {RemoteNode, kOther, "[MOVE", "[MOVE"},
      // Result words, read whoever sends them; the byte that ends the line
      // carries the result and is shown as ever.
      {LocalNode, kModem, "\r\nCONNECT 2400\r\n", "^M^JCONNECT 2400^M(CONNECT)^J"},
      {LocalNode, kModem, "BUSY\n", "BUSY^J(FAILED)"},
      {LocalNode, kOther, "NO CARRIER\r", "NO CARRIER^M(NO CARRIER)"},
      {RemoteNode, kOther, "ERROR\r", "ERROR^M(FAILED)"},
      // A colour code inside a result word is part of its line, as any byte is.
      {LocalNode, kModem, "BU" + W + "SY\r", "BU{W}SY^M"},
  };
  for (const Case& c : cases) {
    LineDecoder decoder(c.reader);
    EXPECT_EQ(Decode(decoder, c.bytes, c.from), c.events) << c.bytes;
  }
}

TEST(LineDecoder, AGivenUpFrameLetsTheNextCodeOpenOne) {
  LineDecoder decoder(LineReader::RemoteNode);
  EXPECT_EQ(Decode(decoder, F + "half a board", ByteFrom::OtherStation), "{framehalf a board");
  EXPECT_TRUE(decoder.inFrame());
  decoder.endFrame();
  EXPECT_FALSE(decoder.inFrame());
  EXPECT_EQ(Decode(decoder, F + "x" + F, ByteFrom::OtherStation), "{framexframe}");
  EXPECT_FALSE(decoder.inFrame());
}

TEST(LineDecoder, ADialReadsResultsFromItsFirstLine) {
  // Half a line the modem sent before the dial hides the result after it,
  // unless the dial starts the reading afresh.
  for (const bool reset : {false, true}) {
    LineDecoder decoder(LineReader::LocalNode);
    EXPECT_EQ(Decode(decoder, "xx", ByteFrom::OwnModem), "xx");
    if (reset) decoder.resetResults();
    EXPECT_EQ(Decode(decoder, "BUSY\r", ByteFrom::OwnModem), reset ? "BUSY^M(FAILED)" : "BUSY^M");
  }
}

}  // namespace
}  // namespace rookline::comm
