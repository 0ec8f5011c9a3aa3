#pragma once
// The robot's command line: --robot, and what it plays with and how.
//   --engine PATH              the UCI engine (default: Debian's stockfish)
//   --robot-side black|white   the side the robot plays (default black)
//   --robot-level 0..20        the engine's skill level (default 10)
//   --robot-time MS            thinking time per move (default 1000)
//   --robot-line-fd FD         the one call it takes: a connected socket it
//                              was started with (a station's own robot);
//                              it ends when that call ends
//   --clock CONTROL            the time control of the Local that started
//                              it ("5+3"): the increments and periods it
//                              plays with; the times themselves it reads
//                              from the boards. It sets none of its own.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "game/ChessClock.h"

namespace rookline::robot {

struct RobotOptions {
  std::string engine;  // empty: the default engine
  bool playsWhite = false;
  int level = 10;
  int thinkingMs = 1000;
  int lineFd = -1;  // --robot-line-fd; -1 for calls through its modem
  std::optional<game::TimeControl> clock;  // --clock: the caller's time control
};

inline constexpr int kMaxLevel = 20;
inline constexpr int kMinThinkingMs = 1;
inline constexpr int kMaxThinkingMs = 600000;
// Where Debian installs its stockfish, and the name looked up on PATH.
inline constexpr std::string_view kDefaultEngine = "stockfish";
inline constexpr std::string_view kDebianEngine = "/usr/games/stockfish";

// The whole number `text` spells in decimal, with nothing before or after
// it, when it lies from `low` to `high`: a level, a time or a descriptor,
// on the command line or in a robot number.
std::optional<int> ReadWholeNumber(std::string_view text, int low, int high);

// Whether the command line is the robot's (it names --robot or one of its
// options).
bool AsksForRobot(std::span<const std::string_view> arguments);

// The options, or nothing with one line in `problem` saying what is wrong.
std::optional<RobotOptions> ReadRobotOptions(std::span<const std::string_view> arguments,
                                             std::string& problem);

// "black, level 10, 1000 ms a move"
std::string DescribeRobotPlay(const RobotOptions& options);

}  // namespace rookline::robot
