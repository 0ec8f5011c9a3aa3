/*
 * Reads the robot's command line into RobotOptions, stopping at the first argument it cannot take.
 * ReadRobotOptions() walks the names and their values, ReadWholeNumber() checks the numeric ones,
 * and one line in problem explains a refusal. --robot itself takes no value and may stand
 * anywhere, so its presence is checked after the loop.
 */
#include "robot/RobotOptions.h"

#include <charconv>

#include "platform/system/QuotedValue.h"

namespace rookline::robot {
namespace {

constexpr std::string_view kRobot = "--robot";
constexpr std::string_view kEngine = "--engine";
constexpr std::string_view kSide = "--robot-side";
constexpr std::string_view kLevel = "--robot-level";
constexpr std::string_view kTime = "--robot-time";
constexpr std::string_view kLineFd = "--robot-line-fd";
constexpr std::string_view kClock = "--clock";

}  // namespace

std::optional<int> ReadWholeNumber(std::string_view text, int low, int high) {
  int value = 0;
  // from_chars skips no spaces and takes no plus sign, and it reports overflow as an error.
  // Stopping early is refused too: "12a" gives 12 with end at the "a".
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

bool AsksForRobot(std::span<const std::string_view> arguments) {
  // --clock is not in this list, so on its own it does not make the command line the robot's.
  for (const auto argument : arguments)
    if (argument == kRobot || argument == kEngine || argument == kSide || argument == kLevel ||
        argument == kTime || argument == kLineFd)
      return true;
  return false;
}

std::optional<RobotOptions> ReadRobotOptions(std::span<const std::string_view> arguments,
                                             std::string& problem) {
  RobotOptions options;
  bool robot = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == kRobot) {
      robot = true;
      continue;
    }
    if (argument != kEngine && argument != kSide && argument != kLevel && argument != kTime &&
        argument != kLineFd && argument != kClock) {
      problem = "unknown argument " + platform::QuotedValue(argument);
      return std::nullopt;
    }
    if (i + 1 >= arguments.size()) {
      problem = std::string(argument) + " needs a value";
      return std::nullopt;
    }
    // The next argument is the value whatever it looks like, and the index moves past it. A
    // repeated option keeps its last value.
    const std::string_view value = arguments[++i];
    if (argument == kEngine) {
      if (value.empty()) {
        problem = "--engine needs the path of a UCI chess engine";
        return std::nullopt;
      }
      options.engine = value;
    } else if (argument == kSide) {
      if (value != "black" && value != "white") {
        problem = "--robot-side takes black or white, not " + platform::QuotedValue(value);
        return std::nullopt;
      }
      options.playsWhite = value == "white";
    } else if (argument == kLevel) {
      const auto level = ReadWholeNumber(value, 0, kMaxLevel);
      if (!level) {
        problem = "--robot-level takes a number from 0 to 20, not " + platform::QuotedValue(value);
        return std::nullopt;
      }
      options.level = *level;
    } else if (argument == kLineFd) {
      // Descriptors 0, 1 and 2 are by convention standard input, output and error, so the call's
      // socket starts at 3; the upper bound is 1048576.
      const auto fd = ReadWholeNumber(value, 3, 1 << 20);
      if (!fd) {
        problem = "--robot-line-fd takes a descriptor number from 3 up, not " +
                  platform::QuotedValue(value);
        return std::nullopt;
      }
      options.lineFd = *fd;
    } else if (argument == kClock) {
      const game::TimeControlParse control = game::ParseTimeControl(value);
      if (!control.control) {
        problem = "--clock: " + control.problem;
        return std::nullopt;
      }
      options.clock = control.control;
    } else {
      // Only --robot-time is left here, as the list above turned away other names. An option added
      // to that list without its own branch would be read as a time.
      const auto ms = ReadWholeNumber(value, kMinThinkingMs, kMaxThinkingMs);
      if (!ms) {
        problem = "--robot-time takes milliseconds from 1 to 600000, not " +
                  platform::QuotedValue(value);
        return std::nullopt;
      }
      options.thinkingMs = *ms;
    }
  }
  if (!robot) {
    problem = "the robot's options need --robot";
    return std::nullopt;
  }
  return options;
}

std::string DescribeRobotPlay(const RobotOptions& options) {
  std::string play = std::string(options.playsWhite ? "white" : "black") + ", level " +
                     std::to_string(options.level) + ", ";
  // A clock takes the place of the fixed time in the description, so thinkingMs is not shown with
  // it.
  if (options.clock) return play + "on the clock " + game::TimeControlText(*options.clock);
  return play + std::to_string(options.thinkingMs) + " ms a move";
}

}  // namespace rookline::robot
