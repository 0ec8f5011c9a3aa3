// The robot's reading of the line, in a call: hostile bytes, real boards
// from a Local's game (whole, or cut off by a hang-up and a new call), chat
// lines, in any order. The engine answers at once with a move it may play.
//
// Properties: a move is typed only when the bytes just read completed a
// frame holding a whole board; what is typed is '[' and the four characters
// of a move the engine was allowed to choose; everything else the robot
// sends is printable text and line ends, with no '[' and no in-band code.
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "game/ChessPosition.h"
#include "robot/RobotFrames.h"
#include "robot/RobotStation.h"
#include "support/MemoryDevice.h"
#include "support/ScriptedWaiter.h"

namespace {

using namespace rookline;

class FirstMoveEngine final : public robot::ChessEngine {
 public:
  bool start(std::string&) override { return true; }
  bool newGame() override { return true; }
  std::optional<std::string> bestMove(const robot::EngineQuestion& question) override {
    allowed = question.allowed;
    if (question.allowed.empty()) return std::nullopt;
    return question.allowed[pick % question.allowed.size()];
  }
  void stop() override {}
  std::string name() const override { return "Fuzz Engine"; }
  std::vector<std::string> allowed;
  std::size_t pick = 0;
};

struct RobotRun {
  testing::FakeClock clock;
  platform::KeyBuffer keys;
  testing::ScriptedWaiter waiter{clock, keys};
  testing::MemoryDevice line;
  FirstMoveEngine engine;
  robot::RobotOptions options;
  robot::RobotStation station{line, waiter, engine, options, [](const std::string&) {},
                              [] { return false; }};
  robot::CallReader shadow;  // reads the same bytes, independently

  RobotRun() {
    line.open({});
    station.beginCall();
    line.takeSent();
  }

  // Feeds the bytes and checks what the robot sent for them.
  void feed(std::string_view bytes) {
    bool wholeBoard = false;
    for (const char c : bytes)
      if (auto event = shadow.feed(std::uint8_t(c));
          event && event->kind == robot::CallEvent::Kind::Frame &&
          robot::ReadBoardFrame(event->frame))
        wholeBoard = true;
    engine.allowed.clear();
    station.takeLineBytes(bytes);
    if (!station.callUp()) newCall();
    const std::string sent = line.takeSent();
    const auto bracket = sent.find('[');
    if (bracket != std::string::npos) {
      FUZZ_REQUIRE(wholeBoard, "a move typed without a whole board read");
      FUZZ_REQUIRE(bracket + 5 == sent.size(), "something after the typed move");
      const std::string move = sent.substr(bracket + 1);
      bool allowed = false;
      for (const auto& a : engine.allowed) allowed = allowed || a.substr(0, 4) == move;
      FUZZ_REQUIRE(allowed, "a typed move the engine was not allowed");
    }
    for (std::size_t i = 0; i < std::min(bracket, sent.size()); ++i) {
      const auto c = std::uint8_t(sent[i]);
      FUZZ_REQUIRE(c == '\r' || (c >= ' ' && c <= '~' && c != '['),
                   "the robot said something that is not plain text");
    }
  }

  void newCall() {
    station.beginCall();
    shadow.reset();
    line.takeSent();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  RobotRun run;
  std::optional<testing::RecordingLocal> local;
  local.emplace();
  game::ChessPosition position = game::ChessPosition::start();
  while (!in.empty()) {
    const std::uint8_t step = in.byte();
    run.engine.pick = step;
    switch (step % 5) {
      case 0:  // hostile bytes
        run.feed(in.run(96));
        break;
      case 1:
      case 2: {  // a move at the Local (any side's, as the Local lets it), its whole board
        const auto moves = position.legalMoves();
        if (moves.empty()) {
          position = game::ChessPosition::start();
          local.emplace();
        } else {
          const auto& move = moves[in.byte() % moves.size()];
          position.play(move);
          local->play(robot::EngineMoveText(move).substr(0, 4));
        }
        run.feed(local->board());
        break;
      }
      case 3: {  // a board cut off by a hang-up; the next call begins
        const std::string board = local->board();
        run.feed(std::string_view(board).substr(0, in.byte() % board.size()));
        run.newCall();
        break;
      }
      default: {  // a chat line from the Local
        std::string text(in.run(80));
        run.feed(text + "\r");
        break;
      }
    }
  }
  return 0;
}
