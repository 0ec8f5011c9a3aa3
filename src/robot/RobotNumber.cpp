/*
 * Finds the word "robot" in a dialled string, reads the words after it into options, and writes
 * options back out as command-line arguments. FromRobot() does the finding for both
 * IsRobotNumber() and ReadRobotNumber(), so the two agree on where the number starts. The
 * arguments are in the form ReadRobotOptions() reads.
 */
#include "robot/RobotNumber.h"

#include <algorithm>
#include <cctype>

namespace rookline::robot {
namespace {

std::string Lower(std::string_view text) {
  // std::tolower is undefined for most negative values, hence the unsigned char.
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return lower;
}

// The dialled string from its word "robot" on, lower-cased; empty when it
// has none.
std::string FromRobot(std::string_view dial) {
  const std::string lower = Lower(dial);
  // A match inside a longer word is passed over: in "robotics robot 5" the first is followed by
  // "i", so the text returned is "robot 5".
  for (std::size_t at = lower.find(kRobotNumber); at != std::string::npos;
       at = lower.find(kRobotNumber, at + 1)) {
    const std::size_t end = at + kRobotNumber.size();
    const bool wordStarts = at == 0 || lower[at - 1] == ' ';
    const bool wordEnds = end == lower.size() || lower[end] == ' ' || lower[end] == '-';
    if (wordStarts && wordEnds) return lower.substr(at);
  }
  return {};
}

}  // namespace

bool IsRobotNumber(std::string_view dial) { return !FromRobot(dial).empty(); }

std::optional<RobotOptions> ReadRobotNumber(std::string_view dial, std::string& problem) {
  const std::string text = FromRobot(dial);
  RobotOptions options;
  std::size_t from = kRobotNumber.size();
  while (from < text.size()) {
    // In "robot-w 3s" the dash at 5 gives an empty word, then come "w" and "3s", which makes 3000
    // ms. The last word ends at text.size(), and from then steps past it to end the loop.
    const std::size_t end = std::min(text.find_first_of(" -", from), text.size());
    const std::string_view word = std::string_view(text).substr(from, end - from);
    from = end + 1;
    if (word.empty()) continue;
    if (word == "white" || word == "w") {
      options.playsWhite = true;
    } else if (word == "black" || word == "b") {
      options.playsWhite = false;
    } else if (const auto level = ReadWholeNumber(word, 0, kMaxLevel)) {
      options.level = *level;
    } else if (const auto seconds =
                   word.back() == 's'
                       ? ReadWholeNumber(word.substr(0, word.size() - 1), 1, kMaxRobotNumberSeconds)
                       : std::nullopt) {
      options.thinkingMs = *seconds * 1000;
    } else {
      problem = "The robot takes white or black, a level 0-20, seconds: robot-w 5 3s";
      return std::nullopt;
    }
  }
  return options;
}

std::vector<std::string> RobotArguments(const RobotOptions& options) {
  std::vector<std::string> arguments = {"--robot-side", options.playsWhite ? "white" : "black",
                                        "--robot-level", std::to_string(options.level),
                                        "--robot-time", std::to_string(options.thinkingMs)};
  // Left out when empty, since ReadRobotOptions() refuses an empty --engine value.
  if (!options.engine.empty()) {
    arguments.emplace_back("--engine");
    arguments.push_back(options.engine);
  }
  if (options.clock) {
    arguments.emplace_back("--clock");
    arguments.push_back(game::TimeControlText(*options.clock));
  }
  return arguments;
}

}  // namespace rookline::robot
