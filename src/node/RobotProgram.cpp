#include "node/RobotProgram.h"

#include <sys/socket.h>

#include <cstdio>
#include <memory>
#include <optional>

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
  if (wiring.modem.givenLine >= 0)
    return "the line it was started with (descriptor " + std::to_string(wiring.modem.givenLine) +
           ")";
  return "the built-in modem at " + wiring.modem.listenAddress;
}

}  // namespace

std::string DefaultEngine() {
  if (platform::ProgramOnPath(robot::kDefaultEngine)) return std::string(robot::kDefaultEngine);
  return std::string(robot::kDebianEngine);
}

namespace {

// A descriptor that is a connected stream socket: a line to take a call on.
bool IsConnectedStream(int fd) {
  int type = 0;
  socklen_t length = sizeof type;
  sockaddr_storage peer{};
  socklen_t peerLength = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM &&
         ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0;
}

}  // namespace

int RunRobot(const robot::RobotOptions& options, platform::DiagnosticLog& log) {
  std::string problem;
  // The robot of one station's call takes that call on the line it was
  // given, and no other: no wiring from the environment, nothing listens.
  std::optional<platform::MachineWiring> wiring;
  if (options.lineFd >= 0) {
    if (!IsConnectedStream(options.lineFd)) {
      Report("--robot-line-fd " + std::to_string(options.lineFd) +
             " is not a connected stream socket");
      return platform::kBadWiringExit;
    }
    wiring.emplace();
    wiring->com2.kind = platform::PortWiring::Kind::None;
    wiring->modem.givenLine = options.lineFd;
  } else {
    wiring = platform::ReadMachineWiring(platform::ProcessEnvironment, problem);
  }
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
