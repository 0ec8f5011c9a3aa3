// The robot's figures.
//
// - its own time per move: from the last byte of a board frame to the first
//   byte of its move on the line, the engine's time left out (an engine
//   that answers at once, in the same process), over the boards of a game;
//   against the time the same frames take just to be read through the
//   line's decoder;
// - 200 calls in a row to a real `rookline --robot` with the real engine:
//   short games, callers that hang up in the middle of a frame, callers that
//   connect and say nothing; its resident size, descriptors and child
//   processes after the first ten calls and after the last.
//
// --quick: a short game and 20 calls.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "e2e/LinePeers.h"
#include "e2e/RunningRobot.h"
#include "game/ChessPosition.h"
#include "robot/RobotFrames.h"
#include "robot/RobotStation.h"
#include "support/Figures.h"
#include "support/MemoryDevice.h"
#include "support/ScriptedWaiter.h"

namespace {

using namespace rookline;
using namespace rookline::bench;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_robot: %s\n", what.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// Answers at once with the first move it may play, and keeps how long the
// robot spent inside it so that the figure can leave it out.
class InstantEngine final : public robot::ChessEngine {
 public:
  bool start(std::string&) override { return true; }
  bool newGame() override { return true; }
  std::optional<std::string> bestMove(const robot::EngineQuestion& question) override {
    const auto begin = Clock::now();
    std::optional<std::string> move;
    if (!question.allowed.empty()) move = question.allowed.front();
    inside += Clock::now() - begin;
    return move;
  }
  void stop() override {}
  std::string name() const override { return "an instant engine"; }
  Clock::duration inside{};
};

// A line that notes when the robot's first byte of a move reaches it.
class TimingDevice final : public platform::SerialDevice {
 public:
  bool open(const platform::LineSettings&) override { return true; }
  void close() override {}
  std::size_t read(std::span<std::uint8_t>) override { return 0; }
  bool readyToSend() const override { return true; }
  bool write(std::uint8_t byte) override {
    if (byte == '[' && !firstMoveByte) firstMoveByte = Clock::now();
    sent.push_back(char(byte));
    return true;
  }
  bool carrier() const override { return true; }
  void wantRead(bool) override {}
  void wantWrite(bool) override {}
  void service() override {}
  std::optional<Clock::time_point> firstMoveByte;
  std::string sent;
};

void OwnTimePerMove(bool quick) {
  testing::FakeClock clock;
  platform::KeyBuffer keys;
  testing::ScriptedWaiter waiter(clock, keys);
  TimingDevice line;
  InstantEngine engine;
  robot::RobotOptions options;
  robot::RobotStation station(line, waiter, engine, options, [](const std::string&) {},
                              [] { return false; });
  station.beginCall();
  testing::RecordingLocal local;
  game::ChessPosition position = game::ChessPosition::start();
  std::vector<double> own, reading;
  const int moves = quick ? 10 : 60;
  for (int i = 0; i < moves; ++i) {
    // White: the first legal move that is no capture of a king's guard;
    // the record plays it as the Local would.
    const auto legal = position.legalMoves();
    if (legal.empty()) break;
    const auto& white = legal[std::size_t(i * 7) % legal.size()];
    const std::string whiteText = robot::EngineMoveText(white).substr(0, 4);
    position.play(white);
    local.play(whiteText);
    if (position.legalMoves().empty()) break;
    const std::string frame = local.board();
    // What reading the frame costs anyone.
    const auto readStart = Clock::now();
    const auto events = testing::ReadCall(frame);
    reading.push_back(Milliseconds(Clock::now() - readStart));
    if (events.empty()) Fail("the frame was not read");

    line.firstMoveByte.reset();
    line.sent.clear();
    station.takeLineBytes(std::string_view(frame).substr(0, frame.size() - 1));
    engine.inside = {};
    const auto lastByte = Clock::now();
    station.takeLineBytes(std::string_view(frame).substr(frame.size() - 1));
    if (!line.firstMoveByte) Fail("the robot typed no move after " + whiteText);
    own.push_back(Milliseconds(*line.firstMoveByte - lastByte - engine.inside));
    const std::string reply = line.sent.substr(line.sent.find('[') + 1, 4);
    bool played = false;
    for (const auto& move : position.legalMoves()) {
      if (robot::EngineMoveText(move).substr(0, 4) != reply) continue;
      position.play(move);
      local.play(reply);
      played = true;
      break;
    }
    if (!played) Fail("the robot typed " + reply + ", which is no legal move");
  }
  const std::string of = " of " + std::to_string(own.size()) + " boards";
  const double median = Percentile(own, 50);
  Print({"robot's own time per move, median" + of, median, Percentile(reading, 50), "ms",
         "reading the frame through the decoder", "< 1 ms", median < 1});
  Print({"robot's own time per move, 99th percentile" + of, Percentile(own, 99),
         Percentile(reading, 99), "ms", "reading the frame through the decoder", "", true});
}

// One short call of the kind `kind` picks; false when the robot did not
// answer as it should.
bool OneCall(std::uint16_t port, int kind, const std::string& board) {
  e2e::Socket caller;
  std::string greeting;
  for (auto until = Clock::now() + 10s;
       Clock::now() < until && greeting.find("robot") == std::string::npos;) {
    caller = e2e::ConnectLoopback(port, 2s);
    if (caller.isOpen()) greeting = caller.receive(40, 3s);
  }
  if (greeting.find("robot") == std::string::npos) return false;
  switch (kind) {
    case 0: {  // a short game: one board, the robot's move, hang up
      if (!caller.sendAll(board, 5s)) return false;
      std::string typed;
      for (auto until = Clock::now() + 10s; Clock::now() < until;) {
        typed += caller.receive(1, 1s);
        const auto at = typed.find('[');
        if (at != std::string::npos && typed.size() >= at + 5) return true;
      }
      return false;
    }
    case 1:  // hangs up in the middle of a frame
      return caller.sendAll(std::string_view(board).substr(0, board.size() / 2), 5s);
    default:  // connects and says nothing
      return true;
  }
}

void TwoHundredCalls(bool quick) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("rookline-bench-robot-" + std::to_string(getpid()));
  const std::uint16_t port = e2e::FreeLoopbackPort();
  e2e::RunningRobot robot(folder, port, {"--robot-time", "10", "--robot-level", "0"});
  if (!robot.waitForJournal("robot answering")) Fail("the robot did not start: " + robot.journal());
  testing::RecordingLocal local;
  local.play("e2e4");
  const std::string board = local.board();
  const int calls = quick ? 20 : 200;
  long rssEarly = 0;
  int fdsEarly = 0;
  std::size_t childrenEarly = 0;
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) {
    if (!OneCall(port, i % 3, board)) Fail("call " + std::to_string(i + 1) + " went wrong");
    if (!robot.waitForJournal("call ended", i + 1)) Fail("call " + std::to_string(i + 1) + " never ended");
    if (i == 9) {
      rssEarly = robot.residentKb();
      fdsEarly = robot.openDescriptors();
      childrenEarly = robot.children().size();
    }
  }
  const double perCall = std::chrono::duration<double, std::milli>(Clock::now() - start).count() /
                         calls;
  const long rssLate = robot.residentKb();
  const int fdsLate = robot.openDescriptors();
  const std::size_t childrenLate = robot.children().size();
  const std::string after = " after " + std::to_string(calls) + " calls";
  Print({"robot's resident size" + after, double(rssLate), double(rssEarly), "kB",
         "after 10 calls", "flat", rssLate <= rssEarly + 512});
  Print({"robot's open descriptors" + after, double(fdsLate), double(fdsEarly), "descriptors",
         "after 10 calls", "the same", fdsLate == fdsEarly});
  Print({"robot's child processes" + after, double(childrenLate), double(childrenEarly),
         "processes", "after 10 calls (the engine)", "1", childrenLate == 1});
  Print({"time per call (answer, greeting, the call's work, hang-up)", perCall, 10, "ms",
         "the robot's thinking time", "", true});
  robot.signal(SIGTERM);
  if (robot.waitForExit() != 0) Fail("the robot did not end with 0 on SIGTERM");
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = QuickRun(argc, argv);
  OwnTimePerMove(quick);
  TwoHundredCalls(quick);
  return 0;
}
