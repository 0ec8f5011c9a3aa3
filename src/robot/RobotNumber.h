#pragma once
// The robot as a number a station dials: "robot" (any case), then, each
// after a space or a dash and in any order, the side it plays ("white" or
// "w", "black" or "b"), its level (0 to 20) and its thinking time in
// seconds ("3s"). "robot", "ROBOT-WHITE", "robot 5", "robot-w 20 10s" (the
// dial window's 14 characters hold them all). Words before "robot" (a
// dialling prefix such as 9) do not count.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "robot/RobotOptions.h"

namespace rookline::robot {

inline constexpr std::string_view kRobotNumber = "robot";
inline constexpr int kMaxRobotNumberSeconds = 600;

// Whether the dialled string is the robot's: a word "robot", or one that
// begins "robot-".
bool IsRobotNumber(std::string_view dial);

// The robot's options for a robot number (the default engine); nothing,
// with one line for the Message Window in `problem`, when a word after
// "robot" means nothing to it. Only for a string IsRobotNumber accepts.
std::optional<RobotOptions> ReadRobotNumber(std::string_view dial, std::string& problem);

// The command line that starts such a robot for a call, after --robot.
std::vector<std::string> RobotArguments(const RobotOptions& options);

}  // namespace rookline::robot
