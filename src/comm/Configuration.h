#pragma once
// The station's six-line configuration file: port, baud rate, dialling
// method, dialling prefix, black-piece colour and white-piece colour, each
// line ended by CR LF. Read at start-up (asked for when there is none),
// edited in a full-screen dialog, and rewritten after every change except
// the temporary baud rate.
#include <filesystem>
#include <string>
#include <vector>

#include "comm/CommConfig.h"
#include "tui/Toolkit.h"

namespace rookline::comm {

// The exit code of a run that ends because the configuration file could not
// be read or written once it was found (sysexits' EX_IOERR).
inline constexpr int kConfigIoErrorExit = 74;

// What a failed read or write of the file does. Before a game is under way
// (start-up, the main menu) the run ends in order, since nothing is lost.
// During a game (F2, CONF) the player is told in a message box and the
// station runs on with the settings it holds: ending there would lose the
// game in progress.
enum class ConfigFailure { EndRun, TellAndRunOn };

// The six lines as the file holds them (without line ends).
std::vector<std::string> ConfigLines(const CommConfig& config);

// Fills the config from the file in the directory. When there is none, or it
// cannot be opened, or it is too short to hold a dialling method, tells the
// user, runs the dialog and writes the file. A read failure after the file
// opened ends the program (EndProgram with kConfigIoErrorExit and a reason),
// or with TellAndRunOn is reported and leaves the config as it was.
void ReadConfig(tui::Toolkit& toolkit, CommConfig& config, const std::filesystem::path& directory,
                ConfigFailure onFailure = ConfigFailure::EndRun);

// As ReadConfig, except that without a usable file nothing is asked and
// nothing written: the config keeps the start values, and the result is
// false (the station says so where it runs).
bool ReadConfigOrStartValues(tui::Toolkit& toolkit, CommConfig& config,
                             const std::filesystem::path& directory);

// Upper-cases the dialling method in the config and replaces the file in one
// step. A failure ends the program (EndProgram with kConfigIoErrorExit and a
// reason naming the file and the system's error text).
void WriteConfig(CommConfig& config, const std::filesystem::path& directory);
// The same, with the failure handled as asked; true when the file was
// written. A message box needs the whole screen as the output window.
bool WriteConfig(tui::Toolkit& toolkit, CommConfig& config, const std::filesystem::path& directory,
                 ConfigFailure onFailure);

// The full-screen dialog: port, baud rate, dialling method, prefix and the
// two piece colours; then writes the file and puts the screen back. Expects
// the whole screen as the output window. True when the file was written.
bool EditCommConfig(tui::Toolkit& toolkit, CommConfig& config,
                    const std::filesystem::path& directory,
                    ConfigFailure onFailure = ConfigFailure::EndRun);

// The notice shown when no configuration file is found.
void ShowFirstRunNotice(tui::Toolkit& toolkit);

}  // namespace rookline::comm
