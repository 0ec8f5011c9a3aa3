// The line decoder, for both readers. The input's first byte picks the
// reader; then each step is a control byte (where the bytes come from, and
// whether the frame is given up or a dial starts first) and a run of line
// bytes.
//
// Properties: every byte gives exactly one event, carrying that byte; no
// in-band code is ever for the screen; frame events come only to the Remote
// Node and alternate, opened then closed, as InFrame says; a command opens
// only at the Local Node and only from the other station; and a result word
// comes only with the CR or LF that ends its line.
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "comm/LineCodes.h"
#include "comm/LineDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rookline::comm;
  rookline::fuzz::FuzzInput in(data, size);
  const LineReader reader = in.byte() % 2 == 0 ? LineReader::LocalNode : LineReader::RemoteNode;
  LineDecoder decoder(reader);
  while (!in.empty()) {
    const std::uint8_t control = in.byte();
    const ByteFrom from = control & 1 ? ByteFrom::OtherStation : ByteFrom::OwnModem;
    if (control & 2) decoder.endFrame();
    if (control & 4) decoder.resetResults();
    for (const char c : in.run(32)) {
      const auto byte = std::uint8_t(c);
      const bool wasInFrame = decoder.inFrame();
      const LineEvent event = decoder.feed(byte, from);
      FUZZ_REQUIRE(event.byte == byte, "an event that is not its byte's");
      FUZZ_REQUIRE(!(event.shown() && IsInBandCode(byte)), "an in-band code for the screen");
      const bool frameEvent =
          event.kind == LineEventKind::FrameOpened || event.kind == LineEventKind::FrameClosed;
      if (frameEvent) {
        FUZZ_REQUIRE(reader == LineReader::RemoteNode, "a frame at the Local Node");
        FUZZ_REQUIRE((event.kind == LineEventKind::FrameClosed) == wasInFrame,
                     "frame events out of turn");
      }
      FUZZ_REQUIRE(decoder.inFrame() == (frameEvent ? !wasInFrame : wasInFrame),
                   "the frame state moved without a frame event");
      if (event.kind == LineEventKind::CommandOpened)
        FUZZ_REQUIRE(reader == LineReader::LocalNode && from == ByteFrom::OtherStation && byte == '[',
                     "a command opened by something else than the other station's '['");
      if (event.result != ModemResult::None)
        FUZZ_REQUIRE(byte == '\r' || byte == '\n', "a result word before its line ended");
    }
  }
  return 0;
}
