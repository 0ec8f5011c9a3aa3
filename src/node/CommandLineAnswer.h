#pragma once
// What the command line asks for, decided before the terminal is touched.
// Started without arguments the program runs as it always has, and with
// --referee it runs with the referee on; --call NUMBER and --answer start
// it in a role, past the title and the menu, and --guest as a guest's
// station; --help and --version print their text and end; anything else is
// refused in one line.
#include <span>
#include <string>
#include <string_view>

namespace rookline::node {

struct CommandLineAnswer {
  bool runStation = true;      // no arguments: start the station
  int exitCode = 0;            // when the station is not started
  std::string standardOutput;  // the help or version text
  std::string errorLine;       // why the arguments are refused, without a line end
  bool referee = false;        // --referee: the station starts with the referee on
  std::string call = {};       // --call NUMBER: starts as the Local Player and dials it
  std::string clock = {};      // --clock CONTROL: the time control (checked), or empty
  bool answer = false;         // --answer: starts as the Remote Player
  // --guest [NAME]: a guest's station, waiting in the guest room to be
  // called; the name given, or empty for the one the SSH session asked for.
  bool guest = false;
  std::string guestName = {};
};

// The longest number --call takes: what the dial window holds.
inline constexpr std::size_t kLongestCallNumber = 14;

// The exit code of a refused command line (the same as a bad wiring variable).
inline constexpr int kBadArgumentsExit = 2;

// `arguments` are those after the program's name. `helpFileFolder` is where
// the installed copy of rookline.hlp lives, for the help text to name.
CommandLineAnswer AnswerCommandLine(std::span<const std::string_view> arguments,
                                    std::string_view helpFileFolder);

}  // namespace rookline::node
