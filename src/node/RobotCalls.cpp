/*
 * Turns a dialled robot number into a child process and hands the caller a line to it. dial()
 * checks the number, then the engine, then starts the child, and a failure at any of these steps
 * comes back as a refusal text. robot_ owns the child between calls to dial() and hungUp().
 */
#include "node/RobotCalls.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/process/ChildProcess.h"
#include "robot/RobotNumber.h"

extern char** environ;

namespace rookline::node {
namespace {

bool EngineIsThere(const std::string& engine) {
  // A name with a slash is tested as a path; a bare one such as "stockfish" is looked up on PATH.
  if (engine.find('/') != std::string::npos) return ::access(engine.c_str(), X_OK) == 0;
  return platform::ProgramOnPath(engine);
}

// The child's environment: none of the station's own settings (its wiring,
// its line key), but the diagnostic log, so that the robot's side of the
// call is in the same file.
std::vector<std::string> RobotEnvironment() {
  std::vector<std::string> environment = platform::ChildEnvironment(environ);
  // Set but empty counts as unset, so the child gets no entry for it.
  if (const char* log = std::getenv("ROOKLINE_LOG"); log != nullptr && *log != '\0')
    environment.push_back(std::string("ROOKLINE_LOG=") + log);
  return environment;
}

}  // namespace

RobotCalls::RobotCalls(std::string program, std::string engine,
                       std::optional<game::TimeControl> clock, platform::DiagnosticLog& log)
    : program_(std::move(program)), engine_(std::move(engine)), clock_(clock), log_(log) {}

std::optional<platform::OwnCall> RobotCalls::dial(std::string_view dial) {
  // No value means the number is not the robot's; a refused robot call still returns an OwnCall.
  if (!robot::IsRobotNumber(dial)) return std::nullopt;
  // Comes before the options are read, so even a refused robot number ends the earlier robot.
  robot_.reset();  // a robot of an earlier call, should one still run
  platform::OwnCall call;
  std::optional<robot::RobotOptions> options = robot::ReadRobotNumber(dial, call.refusal);
  if (!options) return call;
  if (!EngineIsThere(engine_)) {
    call.refusal = std::string(kNoEngineForRobot);
    return call;
  }
  options->engine = engine_;
  options->clock = clock_;
  std::vector<std::string> arguments = {"--robot", "--robot-line-fd",
                                        std::to_string(platform::LinkedChild::kChildLine)};
  for (std::string& argument : robot::RobotArguments(*options))
    arguments.push_back(std::move(argument));
  std::string error;
  robot_ = platform::LinkedChild::start(program_, arguments, RobotEnvironment(), error);
  if (!robot_) {
    log_.note("the robot cannot be started: " + error);
    call.refusal = "The robot cannot be started: " + error;
    return call;
  }
  log_.note("robot started for the call (process " + std::to_string(robot_->pid()) + ", " +
            robot::DescribeRobotPlay(*options) + ")");
  // The caller gets the line while robot_ keeps the process, so hungUp() can still end it.
  call.line = robot_->takeLine();
  return call;
}

void RobotCalls::hungUp() {
  if (!robot_) return;
  // Read before reset(), which leaves robot_ null.
  const pid_t pid = robot_->pid();
  robot_.reset();
  log_.note("robot of the call ended (process " + std::to_string(pid) + ")");
}

}  // namespace rookline::node
