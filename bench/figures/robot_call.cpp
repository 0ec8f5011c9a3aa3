// `rookline --call robot-w`, as a player starting it sees it: the program
// (already built) on a pseudo-terminal of its own, in an empty folder, dials
// the robot; the robot it starts for the call greets and, playing White,
// sends its first move, which brings up the names box; the names are typed
// at once, and the clock stops when the board shows the robot's move.
//
// Figures, each the median of the runs:
// - from the command to the robot's greeting on the terminal, against the
//   modem's fixed pauses on the way (kept as they are: the guard times around
//   "+++" and the wait after each command, 5 s in all);
// - from the command to the robot's first move on the board, against those
//   pauses plus the engine's thinking time (the robot's, 1 s a move);
// - what is left of it once both are taken away: starting the robot and its
//   engine, the call, the board frames and the names typed.
//
// --quick: one run.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Figures.h"
#include "support/PtyProcess.h"

namespace {

using namespace rookline::bench;
using namespace std::chrono_literals;

// The modem's fixed pauses before the call is up: as the Local Player starts,
// the escape (0.5 s before "+++", 1 s after), ATZ and the set-up command (1 s
// each); then the dial's own escape (1.5 s).
constexpr double kModemPausesMs = 1500 + 1000 + 1000 + 1500;
constexpr int kThinkingSeconds = 1;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_robot_call: %s\n", what.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

std::string Binary() {
  const char* fromEnvironment = std::getenv("ROOKLINE_BINARY");
  return fromEnvironment && *fromEnvironment ? fromEnvironment : ROOKLINE_BINARY;
}

double Ms(SteadyTime from, SteadyTime to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

struct EmptyFolder {
  EmptyFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "rookline-bench-call-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make a directory");
    path = pattern;
  }
  ~EmptyFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

// The board's status panel shows a last move.
bool LastMoveShown(const PtyProcess& station) {
  for (int row = 11; row <= 24; ++row) {
    const std::string text = station.row(row);
    const auto at = text.find("Last Move : ");
    if (at != std::string::npos && at + 12 < text.size() && text[at + 12] != ' ') return true;
  }
  return false;
}

struct Run {
  double greetingMs = 0;
  double firstMoveMs = 0;
};

Run CallTheRobot() {
  EmptyFolder folder;
  PtyProcess::Options options;
  options.program = Binary();
  options.arguments = {"--call", "robot-w-10-" + std::to_string(kThinkingSeconds) + "s"};
  options.directory = folder.path;
  PtyProcess station(options);
  Run run;
  SteadyTime seen;
  if (!station.waitForText("Rookline's robot", 30s, &seen)) Fail("no greeting from the robot");
  run.greetingMs = Ms(station.started(), seen);
  if (!station.waitForText("Enter name of white player", 30s)) Fail("no move from the robot");
  station.type("Robot\r");
  if (!station.waitForText("Enter name of black player", 10s)) Fail("no second name box");
  station.type("Ada\r");
  const SteadyTime deadline = std::chrono::steady_clock::now() + 10s;
  while (!LastMoveShown(station)) {
    if (std::chrono::steady_clock::now() > deadline) Fail("the robot's move never stood on the board");
    if (!station.read(100ms) && !LastMoveShown(station)) Fail("the station ended");
  }
  run.firstMoveMs = Ms(station.started(), std::chrono::steady_clock::now());
  station.kill(SIGTERM);
  if (!station.waitForExit(10s)) Fail("the station did not end on SIGTERM");
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = QuickRun(argc, argv) ? 1 : 5;
  std::vector<double> greetings, firstMoves;
  for (int i = 0; i < runs; ++i) {
    const Run run = CallTheRobot();
    greetings.push_back(run.greetingMs);
    firstMoves.push_back(run.firstMoveMs);
  }
  const std::string of = ", median of " + std::to_string(runs);
  const double thinkingMs = 1000.0 * kThinkingSeconds;
  const double greeting = Percentile(greetings, 50);
  const double firstMove = Percentile(firstMoves, 50);
  Print({"rookline --call robot: the command to the robot's greeting on the terminal" + of,
         greeting, kModemPausesMs, "ms", "the modem's fixed pauses on the way, kept", "", true});
  Print({"rookline --call robot-w: the command to the robot's first move on the board" + of,
         firstMove, kModemPausesMs + thinkingMs, "ms",
         "the modem's fixed pauses and the engine's thinking time", "", true});
  Print({"the same without the modem's pauses and the engine's thinking time" + of,
         firstMove - kModemPausesMs - thinkingMs, thinkingMs, "ms",
         "the engine's thinking time", "", true});
  return 0;
}
