#include "comm/LineDecoder.h"

#include <array>

#include "comm/LineCodes.h"

namespace rookline::comm {
namespace {

// What a byte means before the reader's state is taken into account.
enum class Meaning { Character, Control, WhiteColour, BlackColour, FrameCode, CommandOpener };

// The bytes that mean something other than a character, and what they mean
// to each reader. A new code is one row here.
struct CodeRow {
  std::uint8_t byte;
  Meaning atLocalNode;
  Meaning atRemoteNode;
};

constexpr std::array<CodeRow, 8> kCodes = {{
    {0x07, Meaning::Control, Meaning::Control},  // BEL
    {0x08, Meaning::Control, Meaning::Control},  // BS
    {0x0A, Meaning::Control, Meaning::Control},  // LF
    {0x0D, Meaning::Control, Meaning::Control},  // CR
    {WhiteColourCode, Meaning::WhiteColour, Meaning::WhiteColour},
    {BlackColourCode, Meaning::BlackColour, Meaning::BlackColour},
    {BoardFrameCode, Meaning::Character, Meaning::FrameCode},
    {CommandOpenerCode, Meaning::CommandOpener, Meaning::Character},
}};

constexpr std::array<Meaning, 256> MeaningTable(LineReader reader) {
  std::array<Meaning, 256> table{};
  table.fill(Meaning::Character);
  for (const CodeRow& row : kCodes)
    table[row.byte] = reader == LineReader::LocalNode ? row.atLocalNode : row.atRemoteNode;
  return table;
}

constexpr std::array<Meaning, 256> kAtLocalNode = MeaningTable(LineReader::LocalNode);
constexpr std::array<Meaning, 256> kAtRemoteNode = MeaningTable(LineReader::RemoteNode);

}  // namespace

LineEvent LineDecoder::feed(std::uint8_t byte, ByteFrom from) {
  LineEvent event;
  event.byte = byte;
  event.result = results_.feed(byte);
  const Meaning meaning =
      (reader_ == LineReader::LocalNode ? kAtLocalNode : kAtRemoteNode)[byte];
  switch (meaning) {
    case Meaning::Character:
      // An in-band code that is no code to this reader is still no text.
      event.kind = IsInBandCode(byte) ? LineEventKind::StrayCode : LineEventKind::Character;
      break;
    case Meaning::Control:
      event.kind = LineEventKind::Control;
      break;
    case Meaning::WhiteColour:
      event.kind = LineEventKind::WhiteColour;
      break;
    case Meaning::BlackColour:
      event.kind = LineEventKind::BlackColour;
      break;
    case Meaning::FrameCode:
      event.kind = inFrame_ ? LineEventKind::FrameClosed : LineEventKind::FrameOpened;
      inFrame_ = !inFrame_;
      break;
    case Meaning::CommandOpener:
      // The station's own modem echoes what was dialled ("[::1]:6464"):
      // only the other station opens a command.
      event.kind = from == ByteFrom::OtherStation ? LineEventKind::CommandOpened
                                                  : LineEventKind::Character;
      break;
  }
  return event;
}

}  // namespace rookline::comm
