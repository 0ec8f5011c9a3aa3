#pragma once
// `rookline --robot`: the robot on the real machine, without a terminal.
// It answers on COM1's wiring (the built-in modem at ROOKLINE_LISTEN, or
// a real modem on a serial port), plays through the UCI engine, and ends
// with 0 on SIGTERM or SIGINT.
#include <string>

#include "platform/system/DiagnosticLog.h"
#include "robot/RobotOptions.h"

namespace rookline::node {

// The engine run when --engine names none: Debian's stockfish, on PATH or
// where Debian puts games.
std::string DefaultEngine();

// Runs the robot; the exit status. One line on standard error when it
// starts, for each call and when it ends.
int RunRobot(const robot::RobotOptions& options, platform::DiagnosticLog& log);

}  // namespace rookline::node
