// The Local Node's receive path and the command interpreter behind it:
// bytes from the other station in any pieces ('[' commands among them, so
// keywords and moves run from the line), the player typing keys and
// commands of their own, time passing and the carrier coming and going.
// Dialogs opened by SAVE, LOAD, CONF, TIME, DIAL, OVER and HELP take their
// keys from the same stream. The run ends as a player ends it: the line
// drops, then Esc and Yes as often as open dialogs need (with what a
// dialog's field takes to let go first).
//
// Properties, at every wait: the game is one the station can hold (every
// square a piece or empty, the move number within the history, nothing
// recorded past the current half-move) and the console keeps its window
// and cursor on the screen. At the end: Esc still ends the program with
// exit code 0, and every board or list frame sent to the other station was
// closed: no frame code goes out but the program's own (a frame code that
// came in a command from the line is no part of it, so F3 cannot send it
// back).
//
// Built again with ROOKLINE_FUZZ_REFEREE (RefereeNodeFuzz.cpp), the station
// runs with the referee on, and moves the rules allow come from the other
// station among the commands; on top, while the referee judges the game, the
// record holds a position the rules reach, the one a referee reading it
// afresh finds.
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

namespace {

using namespace rookline;
using namespace std::chrono_literals;

constexpr std::uint8_t kEsc = 27, kLeft = 0x4B;

#ifdef ROOKLINE_FUZZ_REFEREE
constexpr bool kReferee = true;
#else
constexpr bool kReferee = false;
#endif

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

  LocalRun() {
    s.station.refereeOn = kReferee;
    game::NewGame(s.context());
    s.station.console.setTextColour(4);
    s.station.console.clearWindow();
    tui::SaveScreen(s.station.console, s.station.blankScreen);
#ifdef ROOKLINE_HELP_FILE
    std::error_code ignored;
    std::filesystem::copy_file(ROOKLINE_HELP_FILE, s.directory / "rookline.hlp", ignored);
#endif
    s.script.setIdleLimit(10min);
    s.script.pause(10s);  // the modem start-up
    s.script.call([this] { s.station.line.call.connected(); });
  }

  void check() {
    s.script.call([this] {
      fuzz::CheckPlayedHistory(s.station.game);
      checkRefereedRecord();
      fuzz::CheckConsole(s.station.console);
      sent += s.sent();
    });
  }

  // While the referee judges the game, the record holds a position the
  // rules reach: a referee that has not seen the game reads it afresh and
  // judges it too, and finds the same board.
  void checkRefereedRecord() {
    if (!s.station.refereeOn || !s.station.referee.judging()) return;
    game::Referee fresh;
    const std::string notice = fresh.follow(s.station.game);
    FUZZ_REQUIRE(notice.empty() && fresh.judging(),
                 "the referee let the game reach a position it cannot judge: " + notice);
    for (int file = 1; file <= 8; ++file)
      for (int rank = 1; rank <= 8; ++rank)
        FUZZ_REQUIRE(fresh.position().squareAt(file, rank) == s.station.game.at(file, rank),
                     "the referee's position is not the record's board");
  }

  // A move the rules allow, chosen when the station is about to read it
  // (most moves from bytes are refused), sent from the other station.
  void legalMove(std::uint8_t which) {
    s.script.call([this, which] {
      game::Referee judge;
      judge.follow(s.station.game);
      const std::vector<game::ChessMove> legal = judge.position().legalMoves();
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
    if (kReferee && which % 4 == 3) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  LocalRun run;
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
