#include "node/RobotProgram.h"

#include <cstdio>

#include "platform/event/Clock.h"
#include "platform/event/PollWaiter.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/StopSignals.h"
#include "platform/wiring/EnvironmentWiring.h"
#include "robot/RobotStation.h"
#include "robot/UciEngine.h"

namespace rookline::node {
namespace {

void Report(const std::string& line) {
  std::fprintf(stderr, "rookline: %s\n", line.c_str());
  std::fflush(stderr);
}

// Where calls reach the robot, for its first line.
std::string WhereItAnswers(const platform::MachineWiring& wiring) {
  if (wiring.com1.kind == platform::PortWiring::Kind::SerialPort)
    return "the modem on " + wiring.com1.devicePath;
  return "the built-in modem at " + wiring.modem.listenAddress;
}

}  // namespace

std::string DefaultEngine() {
  if (platform::ProgramOnPath(robot::kDefaultEngine)) return std::string(robot::kDefaultEngine);
  return std::string(robot::kDebianEngine);
}

int RunRobot(const robot::RobotOptions& options, platform::DiagnosticLog& log) {
  std::string problem;
  const auto wiring = platform::ReadMachineWiring(platform::ProcessEnvironment, problem);
  if (!wiring) {
    Report(problem);
    return platform::kBadWiringExit;
  }
  if (wiring->com1.kind == platform::PortWiring::Kind::None) {
    Report("the robot answers on COM1, and ROOKLINE_COM1 wires it to nothing");
    return platform::kBadWiringExit;
  }
  // Blocked from here on, the signals that ask it to stop (SIGTERM, SIGHUP
  // and the rest) come through the waiter.
  platform::StopSignals stops;
  platform::SystemClock clock;
  platform::PollWaiter waiter(clock);
  waiter.add(stops);
  const auto stopRequested = [&stops] { return stops.received() != 0; };

  const std::string program = options.engine.empty() ? DefaultEngine() : options.engine;
  robot::UciEngine engine(program, options.level, waiter, stopRequested);
  if (!engine.start(problem)) {
    Report("the chess engine cannot be started: " + problem);
    log.note("robot: the chess engine cannot be started: " + problem);
    waiter.remove(stops);
    return 2;
  }
  platform::EnvironmentWiring machine(*wiring, clock, log);
  platform::SerialDevice* device = machine.device(1);
  const std::string start = "robot answering on " + WhereItAnswers(*wiring) + ", engine " +
                            engine.name() + " (" + program + "), playing " +
                            robot::DescribeRobotPlay(options);
  Report(start);
  log.note(start);
  int status = 0;
  {
    robot::RobotStation station(*device, waiter, engine, options, Report, stopRequested, log);
    status = station.run();
  }
  engine.stop();
  waiter.remove(stops);
  const std::string end =
      stops.received() != 0 ? "robot stopped by signal " + std::to_string(stops.received())
                            : "robot stopped";
  Report(end);
  log.note(end);
  return status;
}

}  // namespace rookline::node
