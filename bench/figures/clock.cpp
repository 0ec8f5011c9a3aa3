// bench_clock: how far the chess clock's charge for a move at the far end
// is from what the player thought, over a relay at 2400 bit/s with 50 ms
// each way and over TCP, against a naive clock measured in the same run
// (one that charges from the board leaving the Local to the command
// reaching it, as a clock that ignores the line does). The Remote plays
// White, the Local Black; the figures are of the Remote's turns.
//
// Two stations on threads of this process, the Local on the clock (5+3)
// and told the line's rate and delay, dial each other through the relay
// (tests/support/LineRelay), which logs when each byte left and arrived.
// Each player thinks a set time from when the board was whole before them;
// the Local saves the game and its clocks, and each far-end turn's charge
// (time used less lag forgiven, from the companion file, in milliseconds)
// is set against the thinking the relay saw.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/ClockFile.h"
#include "files/SavedGameRecord.h"
#include "support/Figures.h"
#include "support/LineRelay.h"
#include "support/Loopback.h"
#include "support/StationThread.h"

namespace {

using namespace rookline;
using namespace rookline::bench;
using namespace std::chrono_literals;
using testing::LineShape;

constexpr std::uint8_t kDown = 0x50;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_clock: %s\n", what.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

void Expect(bool met, const std::string& what) {
  if (!met) Fail("timed out waiting for " + what);
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Both stations to a call that is up, through the phone book's number.
void Connect(StationThread& local, StationThread& remote) {
  const auto menu = [](const Snapshot& s) { return s.shows("Local Player (place call)"); };
  Expect(remote.waitFor(menu, 20s), "the Remote's main menu");
  Expect(local.waitFor(menu, 20s), "the Local's main menu");
  remote.keyboard().typeExtended(kDown);
  remote.keyboard().typeExtended(kDown);
  remote.keyboard().type("\r");
  local.keyboard().typeExtended(kDown);
  local.keyboard().type("\r");
  Expect(remote.waitFor([](const Snapshot& s) { return s.shows("ATS0=1", 2, 8); }, 20s),
         "the Remote to set its modem to answer");
  Expect(local.waitFor([](const Snapshot& s) { return s.shows("White Player", 11, 24); }, 20s),
         "the Local's board");
  local.keyboard().type("[dial");
  Expect(local.waitFor([](const Snapshot& s) { return s.shows("Number :"); }, 10s),
         "the dial window");
  local.keyboard().type("5551234\r");
  const auto connected = [](const Snapshot& s) { return s.shows("CONNECT", 2, 8); };
  Expect(local.waitFor(connected, 20s), "the Local's CONNECT");
  Expect(remote.waitFor(connected, 20s), "the Remote's CONNECT");
}

struct Errors {
  std::vector<double> clock;  // |charged - thought| per far-end move, ms
  std::vector<double> naive;  // |naive charge - thought|
};

double Mean(const std::vector<double>& values) {
  if (values.empty()) return 0;
  double sum = 0;
  for (const double v : values) sum += v;
  return sum / double(values.size());
}

// One game of `halfMoves` over a line of this shape, the Remote playing
// White; the errors of its turns.
Errors PlayOver(LineShape shape, int halfMoves, std::chrono::milliseconds thinking) {
  const std::uint16_t port = FreeLoopbackPort();
  StationThread remote("clock-remote", "127.0.0.1:" + std::to_string(port), "");
  testing::LineRelay relay(port, shape);
  StationThread local("clock-local", "127.0.0.1:0",
                      "555-1234 127.0.0.1:" + std::to_string(relay.port()) + "\n");
  node::ClockOptions options;
  options.control = game::ParseTimeControl("5+3").control;
  options.lineDelay = std::chrono::duration_cast<std::chrono::milliseconds>(shape.delay);
  options.lineRate = shape.bitsPerSecond;
  local.setClock(options);
  remote.start();
  local.start();
  Connect(local, remote);

  testing::TimedTurns turns(relay, [&](bool atRemote, const std::string& text) {
    (atRemote ? remote : local).keyboard().type(text);
  });
  // The board the Local draws as the call comes up starts White's clock.
  const char* cycle[] = {"[g1f3", "[g8f6", "[f3g1", "[f6g8"};
  std::vector<testing::TimedTurn> played;
  for (int i = 0; i < halfMoves; ++i) {
    const auto turn = turns.play(i % 2 == 0, cycle[i % 4], thinking, 30s);
    if (!turn) Fail("half-move " + std::to_string(i) + " did not come through");
    played.push_back(*turn);
    if (i == 0) {
      Expect(local.waitFor(
                 [](const Snapshot& s) { return s.shows("Enter name of white player"); }, 10s),
             "the players' names");
      local.keyboard().type("Ann\rBob\r");
    }
  }
  // The save, typed after the last move (the keys wait their turn).
  local.keyboard().type("[save");
  Expect(local.waitFor([](const Snapshot& s) { return s.shows("Enter save file name"); }, 10s),
         "the save dialog");
  local.keyboard().type("CLOCKED\r");
  const auto companion = local.directory() / "CLOCKED.CLK";
  const auto record = local.directory() / "CLOCKED.RL";
  Expect(local.waitFor(
             [&](const Snapshot& s) {
               return !s.shows("Enter save file name") && std::filesystem::exists(companion);
             },
             10s),
         "the saved game's clocks");
  const std::string bytes = ReadWhole(record);
  if (bytes.size() != files::kSavedGameSize) Fail("the saved game is not a whole record");
  files::SavedGameRecord saved{};
  std::copy(bytes.begin(), bytes.end(), saved.begin());
  const files::ClockFileRead read = files::DecodeClockFile(ReadWhole(companion), saved);
  if (!read.clocks) Fail("the companion file does not read: " + read.problem);
  if (read.clocks->entries.size() != std::size_t(halfMoves))
    Fail("the companion holds " + std::to_string(read.clocks->entries.size()) + " turns, not " +
         std::to_string(halfMoves));

  Errors errors;
  for (int i = 0; i < halfMoves; ++i) {
    const testing::TimedTurn& turn = played[std::size_t(i)];
    if (!turn.atRemote) continue;
    const game::ClockEntry& entry = read.clocks->entries[std::size_t(i)];
    const double thought = Milliseconds(turn.thinking());
    errors.clock.push_back(std::abs(double(entry.used.count()) - thought));
    errors.naive.push_back(std::abs(Milliseconds(turn.naive()) - thought));
  }
  local.keyboard().close();
  remote.keyboard().close();
  return errors;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = QuickRun(argc, argv);
  const int halfMoves = quick ? 2 : 12;
  const auto thinking = quick ? 200ms : 500ms;
  struct Line {
    const char* name;
    LineShape shape;
  };
  const Line lines[] = {
      {"relay 2400 bit/s, 50 ms each way", {2400, 50ms}},
      {"TCP (127.0.0.1)", {0, 0ms}},
  };
  for (const Line& line : lines) {
    const Errors errors = PlayOver(line.shape, halfMoves, thinking);
    const double clock = Mean(errors.clock);
    Print({std::string("clock error per far-end move, ") + line.name, clock, Mean(errors.naive),
           "ms", "a naive clock", "< 50 ms", clock < 50});
    Print({std::string("worst clock error of a far-end move, ") + line.name,
           *std::max_element(errors.clock.begin(), errors.clock.end()),
           *std::max_element(errors.naive.begin(), errors.naive.end()), "ms", "a naive clock",
           "", true});
  }
  return 0;
}
