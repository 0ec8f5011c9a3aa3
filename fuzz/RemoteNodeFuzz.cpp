// The Remote Node's receive path: whatever the other station sends (any
// bytes, board frames opened and never closed, colour and frame codes
// anywhere), in pieces and in floods larger than the receive ring, with the
// player typing and time passing in between. The run ends as a player ends
// it: the line drops, then Esc and Yes.
//
// Properties: the console keeps its window and cursor on the screen at
// every wait; nothing the line brings is drawn outside the two windows'
// interiors (their frames and titles stay as start-up drew them); the
// in-band codes never show as characters; every key typed is sent, in
// order, none lost and none added; and Esc still ends the program, with
// exit code 0.
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "Invariants.h"
#include "comm/LineOutput.h"
#include "node/RemoteNode.h"
#include "platform/system/EndProgram.h"
#include "support/ScriptedWaiter.h"
#include "support/HeadlessStation.h"

namespace {

using namespace rookline;
using namespace std::chrono_literals;

constexpr std::uint8_t kF1 = 0x3B, kLeft = 0x4B;

bool Inside(const tui::WindowRecord& window, int column, int row) {
  return column >= window.x1 && column <= window.x2 && row >= window.y1 && row <= window.y2;
}

struct RemoteRun {
  testing::HeadlessStation s;
  platform::VideoMemory::Bytes startScreen{};
  std::string typed;  // what the player typed, as it should go out
  bool startedUp = false;

  RemoteRun() {
    s.station.config.whiteColour = 14;
    s.station.config.blackColour = 2;
    s.station.blankScreen = s.video.bytes();  // the blank screen start-up keeps
    s.script.pause(5s);                                // the modem start-up and the answer command
    s.script.call([this] {
      startScreen = s.video.bytes();
      s.sent();  // the modem commands
      startedUp = true;
    });
  }

  void check() {
    s.script.call([this] { fuzz::CheckConsole(s.station.console); });
  }

  // With the station idle in its loop: the screen outside the windows as
  // start-up left it, no in-band code on it, and every key sent.
  void checkIdle() {
    const auto& toolkit = s.station.toolkit;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        if (Inside(toolkit.messageWindow, column, row) ||
            Inside(toolkit.boardWindow, column, row)) {
          const std::uint8_t ch = s.video.charAt(column, row);
          FUZZ_REQUIRE(ch != comm::WhiteColourCode && ch != comm::BlackColourCode &&
                           ch != comm::BoardFrameCode,
                       "an in-band code drawn as a character");
        } else {
          const auto at = std::size_t(platform::VideoMemory::offset(column, row));
          FUZZ_REQUIRE(s.video.bytes()[at] == startScreen[at] &&
                           s.video.bytes()[at + 1] == startScreen[at + 1],
                       "the line reached outside the windows at column " + std::to_string(column) +
                           ", row " + std::to_string(row));
        }
      }
    }
    FUZZ_REQUIRE(s.sent() == typed, "the keys sent are not the keys typed");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  RemoteRun run;
  auto& script = run.s.script;
  while (!in.empty()) {
    const std::uint8_t step = in.byte();
    switch (step % 8) {
      case 5: {  // a key: printable, Enter or Backspace
        const std::uint8_t b = in.byte();
        const std::uint8_t key = b % 16 == 0 ? 13 : b % 16 == 1 ? 8 : std::uint8_t(0x20 + b % 95);
        script.key(key);
        run.typed.push_back(char(key));
        break;
      }
      case 6:  // an extended key other than F2 ends the line
        script.extended(kF1);
        run.typed.push_back('\r');
        break;
      case 7:
        script.pause(std::chrono::milliseconds(100 * in.byte()));
        break;
      case 4: {  // a flood: more than the receive ring holds at once
        const std::string_view chunk = in.run(64);
        std::string flood;
        for (int copies = 1 + in.byte() % 80; copies > 0; --copies) flood += chunk;
        script.line(flood);
        break;
      }
      default:
        script.line(in.run(64));
        break;
    }
    run.check();
  }
  script.call([&] { run.s.device.carrierUp = false; });
  script.pause(3s);  // a frame left open waits no longer than this
  script.call([&] { run.checkIdle(); });
  script.key(27);
  script.extended(kLeft);  // Yes
  script.key(13);
  try {
    node::RunRemoteNode(run.s.station);
  } catch (const EndProgram& end) {
    FUZZ_REQUIRE(end.exitCode == 0, "Esc ended the program with a failure");
    FUZZ_REQUIRE(script.scriptDone(), "the program ended before Esc");
    FUZZ_REQUIRE(run.startedUp, "the start-up did not finish");
    return 0;
  } catch (const testing::ScriptExhausted& dry) {
    FUZZ_REQUIRE(false, std::string("Esc and Yes did not end the program: ") + dry.what());
  }
  return 0;
}
