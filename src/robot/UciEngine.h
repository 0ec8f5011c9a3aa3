#pragma once
// The robot's chess engine: a program spoken to over its standard input
// and output in the UCI protocol (uci, isready, ucinewgame, position,
// go movetime, bestmove). The engine is started once and kept from call
// to call; one that dies is started again.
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

// What the robot asks: the position (a starting position and the moves
// since), how long to think, and the moves it may answer with.
struct EngineQuestion {
  std::string baseFen;
  std::vector<std::string> moves;
  std::vector<std::string> allowed;
  int thinkingMs = 1000;
};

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
