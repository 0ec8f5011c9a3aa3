#pragma once
// One run of the Local Node's loop on a headless station, its keys, line
// bytes, pauses and carrier changes read from fuzz input, with the
// properties checked at every wait and at the end; the Local Node's target
// runs it as the program starts by default, the referee's target with the
// referee on. LocalNodeFuzz.cpp tells what the input drives and what is
// checked.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "Invariants.h"
#include "comm/LineOutput.h"
#include "game/NewGame.h"
#include "game/Referee.h"
#include "node/LocalNode.h"
#include "platform/system/EndProgram.h"
#include "support/ScriptedWaiter.h"
#include "support/HeadlessStation.h"
#include "tui/Windows.h"

namespace rookline::fuzz::local_node {

using namespace rookline;
using namespace std::chrono_literals;

constexpr std::uint8_t kEsc = 27, kLeft = 0x4B;

// The extended keys the loop and its dialogs know: F2, F3, cursor and page keys.
constexpr std::array<std::uint8_t, 10> kExtendedKeys = {0x3C, 0x3D, 0x48, 0x50, 0x4B,
                                                        0x4D, 0x49, 0x51, 0x47, 0x4F};

constexpr std::array<std::string_view, 16> kCommands = {
    "CONF", "DISK", "FLIP", "TIME", "SIZE", "QUIT", "DIAL", "OVER",
    "SHOW", "LIST", "HELP", "BACK", "SAVE", "LOAD", "save", "e2e4"};

// A move's four characters from one byte, mostly on the board.
std::string Move(std::uint8_t b) {
  const char files[] = "abcdefghij", ranks[] = "1234567890";
  return {files[b % 9], ranks[(b / 9) % 9], files[(b / 3) % 9], ranks[(b / 27) % 9]};
}

// The frame codes that went out.
std::size_t FrameCodes(const std::string& sent) {
  return std::size_t(std::count(sent.begin(), sent.end(), char(comm::BoardFrameCode)));
}

struct LocalRun {
  testing::HeadlessStation s;
  std::string sent;

  explicit LocalRun(bool referee) {
    s.station.refereeOn = referee;
    game::NewGame(s.context());
    s.station.console.SetTextColour(4);
    s.station.console.ClearWindow();
    tui::SaveScreen(s.station.console, s.station.blankScreen);
#ifdef ROOKLINE_HELP_FILE
    std::error_code ignored;
    std::filesystem::copy_file(ROOKLINE_HELP_FILE, s.directory / "rookline.hlp", ignored);
#endif
    s.script.setIdleLimit(10min);
    s.script.pause(10s);  // the modem start-up
    s.script.call([this] { s.station.line.Online = true; });
  }

  void check() {
    s.script.call([this] {
      fuzz::CheckPlayedHistory(s.station.game);
      CheckRefereedRecord();
      fuzz::CheckConsole(s.station.console);
      sent += s.sent();
    });
  }

  // While the referee judges the game, the record holds a position the
  // rules reach: a referee that has not seen the game reads it afresh and
  // judges it too, and finds the same board.
  void CheckRefereedRecord() {
    if (!s.station.refereeOn || !s.station.referee.Judging()) return;
    game::Referee fresh;
    const std::string notice = fresh.Follow(s.station.game);
    FUZZ_REQUIRE(notice.empty() && fresh.Judging(),
                 "the referee let the game reach a position it cannot judge: " + notice);
    for (int file = 1; file <= 8; ++file)
      for (int rank = 1; rank <= 8; ++rank)
        FUZZ_REQUIRE(fresh.position().squareAt(file, rank) == s.station.game.at(file, rank),
                     "the referee's position is not the record's board");
  }

  // With the referee on, a move the rules allow, chosen when the station
  // is about to read it (most moves from bytes are refused), sent from the
  // other station.
  void legalMove(std::uint8_t which) {
    s.script.call([this, which] {
      game::Referee judge;
      judge.Follow(s.station.game);
      const std::vector<game::ChessMove> legal = judge.position().LegalMoves();
      if (legal.empty()) return;
      const game::Move& m = legal[which % legal.size()].squares;
      s.device.arrive("[" + game::SquareName(m.fromFile, m.fromRank) +
                      game::SquareName(m.toFile, m.toRank));
    });
  }

  // A key from one byte: 252-255 are Esc, Enter, Backspace and an extended
  // key; the rest are printable.
  void key(std::uint8_t b, fuzz::FuzzInput& in) {
    switch (b) {
      case 252:
        s.script.key(kEsc);
        break;
      case 253:
        s.script.key(13);
        break;
      case 254:
        s.script.key(8);
        break;
      case 255:
        s.script.extended(kExtendedKeys[in.byte() % kExtendedKeys.size()]);
        break;
      default:
        s.script.key(std::uint8_t(0x20 + b % 95));
        break;
    }
  }

  void command(std::uint8_t b, fuzz::FuzzInput& in) {
    const std::uint8_t which = in.byte();
    if (s.station.refereeOn && which % 4 == 3) {
      legalMove(in.byte());
      return;
    }
    const std::string text =
        "[" + (which % 2 == 0 ? std::string(kCommands[(which / 2) % 16]) : Move(in.byte()));
    if (b & 0x80)
      s.script.line(text);
    else
      s.script.keys(text);
  }
};

inline int RunLocalNode(const std::uint8_t* data, std::size_t size, bool referee) {
  fuzz::FuzzInput in(data, size);
  LocalRun run(referee);
  auto& script = run.s.script;
  auto& device = run.s.device;
  while (!in.empty()) {
    const std::uint8_t step = in.byte();
    switch (step % 8) {
      case 4:
        run.command(step, in);
        break;
      case 5:
        run.key(in.byte(), in);
        break;
      case 6:
        script.pause(std::chrono::milliseconds(250 * in.byte()));
        break;
      case 7:
        script.call([&device] { device.carrierUp = !device.carrierUp; });
        break;
      default:
        script.line(in.run(32));
        break;
    }
    run.check();
  }
  script.call([&device] { device.carrierUp = false; });
  script.pause(3s);
  run.check();
  for (int round = 0; round < 8; ++round) {
    script.key('T');  // the dialling method field lets go only for T or P
    // A number field lets go only when empty or a number.
    for (int i = 0; i < 8; ++i) script.key(8);
    script.key(kEsc);
    script.extended(kLeft);  // Yes, where a question asks
    script.key(13);
  }
  try {
    node::RunLocalNode(run.s.station);
  } catch (const EndProgram& end) {
    FUZZ_REQUIRE(end.exitCode == 0, "the program ended with a failure: " + end.message);
  } catch (const testing::ScriptExhausted& dry) {
    FUZZ_REQUIRE(false, std::string("Esc and Yes did not end the program: ") + dry.what() +
                            "\nscreen:\n" + run.s.screenText());
  }
  run.sent += run.s.sent();
  FUZZ_REQUIRE(FrameCodes(run.sent) % 2 == 0,
               "a frame sent to the other station was left open");
  return 0;
}

}  // namespace rookline::fuzz::local_node
