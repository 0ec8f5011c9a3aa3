#pragma once
// The robot's chess engine: a program spoken to over its standard input
// and output in the UCI protocol (uci, isready, ucinewgame, position,
// go movetime or go wtime btime winc binc movestogo, bestmove). The engine is started once and kept from call
// to call; one that dies is started again.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/ChildProcess.h"

namespace rookline::platform {
class Waiter;
}  // namespace rookline::platform

namespace rookline::robot {

// The game's clocks as the last board showed them, and what the time
// control adds: the engine then shares out its own time (go wtime ...)
// instead of thinking a fixed time.
struct EngineClock {
  std::chrono::milliseconds white{};
  std::chrono::milliseconds black{};
  std::chrono::milliseconds whiteIncrement{};
  std::chrono::milliseconds blackIncrement{};
  // Moves the side to move has left to make before its next period's time
  // is added; 0 when no more is added.
  int movesToGo = 0;
  bool operator==(const EngineClock&) const = default;
};

// What the robot asks: the position (a starting position and the moves
// since), how long to think (a fixed time, or as the clock allows when
// the game has one), and the moves it may answer with.
struct EngineQuestion {
  std::string baseFen;
  std::vector<std::string> moves;
  std::vector<std::string> allowed;
  int thinkingMs = 1000;
  std::optional<EngineClock> clock = std::nullopt;
};

// The question's "go" command: "go movetime 1000 searchmoves e2e4 ...", or
// with a clock "go wtime 300000 btime 300000 winc 3000 binc 3000
// movestogo 12 searchmoves ..." (searchmoves last: it takes the rest of
// the line).
std::string GoCommand(const EngineQuestion& question);
// How long the engine may think at most on that question: the fixed time,
// or all the time the side to move has left.
std::chrono::milliseconds MostThinking(const EngineQuestion& question);

class ChessEngine {
 public:
  virtual ~ChessEngine() = default;
  // Starts it, or starts it again when it is not running, and readies it.
  // False, with one line of reason, when it cannot be.
  virtual bool start(std::string& problem) = 0;
  // A new game from here on. False when the engine does not answer.
  virtual bool newGame() = 0;
  // The move it chooses among the allowed ones; nothing when it died, did
  // not answer in time or chose none.
  virtual std::optional<std::string> bestMove(const EngineQuestion& question) = 0;
  // Stops it (it is started again by start()).
  virtual void stop() = 0;
  // What the engine calls itself ("Stockfish 16").
  virtual std::string name() const = 0;
};

class UciEngine final : public ChessEngine {
 public:
  // How long the engine may take to answer uci and isready, and how much
  // beyond its thinking time it may take to answer go.
  static constexpr platform::Duration kPatience = std::chrono::seconds(10);
  static constexpr platform::Duration kLateMove = std::chrono::seconds(5);
  // The most of the engine's name kept ("id name ..."): it is said in the
  // greeting and the journal.
  static constexpr std::size_t kLongestName = 64;

  // `program` is a path or a name on PATH; `skillLevel` (0-20) is set
  // when the engine offers a "Skill Level" option. `giveUp` is asked at
  // each wake-up while waiting for the engine; when it says so the wait
  // ends as a failure (the program is asked to stop).
  UciEngine(std::string program, int skillLevel, platform::Waiter& waiter,
            std::function<bool()> giveUp = [] { return false; });
  ~UciEngine() override;

  bool start(std::string& problem) override;
  bool newGame() override;
  std::optional<std::string> bestMove(const EngineQuestion& question) override;
  void stop() override;
  std::string name() const override { return name_; }

  // The running engine's process id; 0 when none runs.
  int pid() const;

 private:
  bool send(const std::string& line);
  // Waits for a line starting with `prefix`; every line before it goes to
  // `seen`. Nothing when the engine ended or the deadline passed.
  std::optional<std::string> awaitLine(std::string_view prefix, platform::TimePoint deadline,
                                       const std::function<void(const std::string&)>& seen = {});

  std::string program_;
  int skillLevel_;
  platform::Waiter& waiter_;
  std::function<bool()> giveUp_;
  std::unique_ptr<platform::ChildProcess> process_;
  std::string name_;
};

}  // namespace rookline::robot
