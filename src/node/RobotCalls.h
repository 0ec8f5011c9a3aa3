#pragma once
// The robot as a number: a station that dials "robot" (RobotNumber.h)
// through its built-in modem starts the robot, this same program with
// --robot, as a child joined to it by a socket pair. The child takes the
// call on its end; the modem places the call on the other. Nothing listens
// on the network. The robot ends with the call, or with this object (the
// station's end), and with the station's process should that be killed.
// A station on the clock gives its robot its time control: the robot
// plays on the station's terms and sets none of its own.
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "game/ChessClock.h"
#include "platform/modem/OwnNumbers.h"
#include "platform/process/LinkedChild.h"
#include "platform/system/DiagnosticLog.h"

namespace rookline::node {

// What the station says when the robot's chess engine is not there.
inline constexpr std::string_view kNoEngineForRobot =
    "The robot needs the chess engine stockfish: apt-get install stockfish";

class RobotCalls final : public platform::OwnNumbers {
 public:
  // `program` is the path of this program, `engine` the engine the robot
  // is to run (a path, or a name looked up on PATH), `clock` the station's
  // time control (none: the robot thinks its own fixed time).
  RobotCalls(std::string program, std::string engine,
             std::optional<game::TimeControl> clock = std::nullopt,
             platform::DiagnosticLog& log = platform::DiagnosticLog::none());

  std::optional<platform::OwnCall> dial(std::string_view dial) override;
  void hungUp() override;

  // The robot of the call that is up; -1 when none runs.
  pid_t robotPid() const { return robot_ ? robot_->pid() : -1; }

 private:
  std::string program_;
  std::string engine_;
  std::optional<game::TimeControl> clock_;
  platform::DiagnosticLog& log_;
  std::unique_ptr<platform::LinkedChild> robot_;
};

}  // namespace rookline::node
