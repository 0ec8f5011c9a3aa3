#pragma once
// The command line's two ways between saved games and PGN, run without the
// terminal: --export-pgn writes a saved game as PGN on standard output, and
// --import-pgn makes a saved game of the first game of a PGN file. They
// answer as the rest of the command line does: exit 0; 1 when a file
// cannot be read or written; 2 for bad arguments or input.
#include <filesystem>
#include <span>
#include <string_view>

#include "node/CommandLineAnswer.h"

namespace rookline::node {

inline constexpr std::string_view kExportPgnOption = "--export-pgn";
inline constexpr std::string_view kImportPgnOption = "--import-pgn";
inline constexpr std::string_view kForceOption = "--force";

// True when the arguments name either option.
bool AsksForPgn(std::span<const std::string_view> arguments);

// Carries it out. Files named without a path are in `directory`; the new
// saved game always goes there, named as SAVE names it.
//   --export-pgn NAME.RL             (NAME alone finds NAME.RL as well)
//   --import-pgn FILE.PGN NAME [--force]
CommandLineAnswer AnswerPgnCommandLine(std::span<const std::string_view> arguments,
                                       const std::filesystem::path& directory);

}  // namespace rookline::node
