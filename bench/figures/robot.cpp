// The robot's figures.
//
// - its own time per move: from the last byte of a board frame to the first
//   byte of its move on the line, the engine's time left out (an engine
//   that answers at once, in the same process), over the boards of a game;
//   against the time the same frames take just to be read through the
//   line's decoder;
// - its time per move with the real engine, over TCP from the last byte of
//   a board frame to the first byte of its move, paired position by
//   position against the same engine given the same positions and the same
//   question directly over UCI (the robot's own time is the difference);
// - 200 calls in a row to a real `rookline --robot` with the real engine:
//   short games, callers that hang up in the middle of a frame, callers that
//   connect and say nothing; its resident size, descriptors and child
//   processes after the first ten calls and after the last.
//
// --quick: a short game, six moves against the engine and 20 calls.
#include <signal.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>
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
#include "robot/RobotOptions.h"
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

// ---- The robot with the real engine, against the engine alone ----

// The chess engine the robot runs, on pipes, asked over UCI directly.
class EngineAlone {
 public:
  EngineAlone() {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) Fail("no pipes for the engine");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      for (const int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
      // The robot's own default: Debian's stockfish, else the one on PATH.
      ::execl(std::string(robot::kDebianEngine).c_str(), "stockfish", static_cast<char*>(nullptr));
      ::execlp(std::string(robot::kDefaultEngine).c_str(), "stockfish", static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
    send("uci");
    awaitLine("uciok");
    send("setoption name Skill Level value 0");  // as --robot-level 0 sets it
    send("ucinewgame");
    send("isready");
    awaitLine("readyok");
  }
  ~EngineAlone() {
    send("quit");
    ::close(to_);
    ::close(from_);
    ::waitpid(pid_, nullptr, 0);
  }
  void send(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(to_, text.data(), text.size()) != ssize_t(text.size())) Fail("the engine ended");
  }
  std::string awaitLine(std::string_view prefix) {
    const auto until = Clock::now() + 10s;
    for (;;) {
      const std::size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (line.rfind(prefix, 0) == 0) return line;
        continue;
      }
      pollfd look{from_, POLLIN, 0};
      if (Clock::now() > until || ::poll(&look, 1, 1000) < 0) Fail("the engine did not answer");
      char bytes[4096];
      const ssize_t n = ::read(from_, bytes, sizeof bytes);
      if (n <= 0) Fail("the engine ended");
      pending_.append(bytes, std::size_t(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string pending_;
};

// The moves a Rookline game can make (no en passant, promotion to a queen
// only), in the engine's notation: what the robot lets the engine choose.
std::vector<std::string> AllowedMoves(const game::ChessPosition& position) {
  std::vector<std::string> allowed;
  for (const auto& move : position.legalMoves())
    if (!move.enPassant && (move.promotion == game::Piece::None || move.promotion == game::Piece::Queen))
      allowed.push_back(robot::EngineMoveText(move));
  return allowed;
}

void RealEngineTimePerMove(bool quick) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("rookline-bench-robot-engine-" + std::to_string(getpid()));
  const std::uint16_t port = e2e::FreeLoopbackPort();
  e2e::RunningRobot robot(folder, port, {"--robot-time", "10", "--robot-level", "0"});
  if (!robot.waitForJournal("robot answering")) Fail("the robot did not start: " + robot.journal());
  e2e::Socket caller;
  std::string greeting;
  for (auto until = Clock::now() + 10s;
       Clock::now() < until && greeting.find("robot") == std::string::npos;) {
    caller = e2e::ConnectLoopback(port, 2s);
    if (caller.isOpen()) greeting = caller.receive(40, 3s);
  }
  if (greeting.find("robot") == std::string::npos) Fail("the robot did not answer the call");
  while (!caller.receive(1, 300ms).empty()) {
  }  // the rest of its greeting
  // The frame's last byte goes at once, as a station sends it, not held
  // back until the bytes before it are acknowledged.
  const int one = 1;
  ::setsockopt(caller.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  testing::RecordingLocal local;
  game::ChessPosition position = game::ChessPosition::start();
  std::vector<std::string> played;  // in the engine's notation
  std::vector<double> withRobot, alone;
  EngineAlone engine;
  const int moves = quick ? 6 : 40;
  for (int i = 0; i < moves; ++i) {
    const auto legal = position.legalMoves();
    if (legal.empty()) break;
    const auto& white = legal[std::size_t(i * 7) % legal.size()];
    const std::string whiteText = robot::EngineMoveText(white).substr(0, 4);
    played.push_back(robot::EngineMoveText(white));
    position.play(white);
    local.play(whiteText);
    const std::vector<std::string> allowed = AllowedMoves(position);
    if (allowed.empty()) break;

    // The engine alone, asked what the robot asks it.
    std::string question = "position startpos moves";
    for (const auto& move : played) question += " " + move;
    std::string go = "go movetime 10 searchmoves";
    for (const auto& move : allowed) go += " " + move;
    engine.send(question);
    const auto asked = Clock::now();
    engine.send(go);
    engine.awaitLine("bestmove");
    alone.push_back(Milliseconds(Clock::now() - asked));

    // The robot, over the line.
    const std::string frame = local.board();
    if (!caller.sendAll(std::string_view(frame).substr(0, frame.size() - 1), 5s))
      Fail("the robot's line broke");
    const auto lastByte = Clock::now();
    if (!caller.sendAll(std::string_view(frame).substr(frame.size() - 1), 5s))
      Fail("the robot's line broke");
    std::string typed;
    std::optional<Clock::time_point> firstByte;
    for (auto until = Clock::now() + 10s; Clock::now() < until;) {
      typed += caller.receive(1, 1s);
      const auto at = typed.find('[');
      if (at != std::string::npos && !firstByte) firstByte = Clock::now();
      if (at != std::string::npos && typed.size() >= at + 5) break;
    }
    const auto at = typed.find('[');
    if (!firstByte || typed.size() < at + 5) Fail("the robot typed no move after " + whiteText);
    withRobot.push_back(Milliseconds(*firstByte - lastByte));
    const std::string reply = typed.substr(at + 1, 4);
    bool moved = false;
    for (const auto& move : position.legalMoves()) {
      if (robot::EngineMoveText(move).substr(0, 4) != reply) continue;
      played.push_back(robot::EngineMoveText(move));
      position.play(move);
      local.play(reply);
      moved = true;
      break;
    }
    if (!moved) Fail("the robot typed " + reply + ", which is no legal move");
  }
  std::vector<double> own;
  for (std::size_t i = 0; i < withRobot.size(); ++i) own.push_back(withRobot[i] - alone[i]);
  const std::string of = ", median of " + std::to_string(own.size()) + " positions";
  const double median = Percentile(own, 50);
  Print({"robot's time per move with the engine over TCP (frame's last byte to move's first)" + of,
         Percentile(withRobot, 50), Percentile(alone, 50), "ms",
         "the engine alone, the same positions and question over UCI (go movetime 10)", "", true});
  Print({"robot's own time per move, paired against the engine alone" + of, median,
         Percentile(alone, 50), "ms", "the engine alone", "< 1 ms", median < 1});
  caller.close();
  robot.signal(SIGTERM);
  robot.waitForExit();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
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
  RealEngineTimePerMove(quick);
  TwoHundredCalls(quick);
  return 0;
}
