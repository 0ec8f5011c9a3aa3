#include "node/PgnCommandLine.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "files/ClockFile.h"
#include "files/PgnExport.h"
#include "files/PgnImport.h"
#include "files/PgnReader.h"
#include "files/SavedGame.h"
#include "files/SavedGameRecord.h"
#include "game/History.h"
#include "platform/system/FileServices.h"
#include "platform/system/QuotedValue.h"

namespace rookline::node {
namespace {

namespace fs = std::filesystem;

constexpr int kFileExit = 1;

CommandLineAnswer Answer(int exitCode, std::string errorLine, std::string output = {}) {
  return {false, exitCode, std::move(output), std::move(errorLine)};
}

CommandLineAnswer Refuse(std::string reason) {
  return Answer(kBadArgumentsExit, std::move(reason) + " (rookline --help tells what it takes)");
}

// A name as given, for a message: as it stands when it is printable ASCII
// (so editors can follow file:line:column), else quoted with escapes.
std::string Shown(std::string_view name) {
  const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
  });
  return plain && name.size() <= 200 ? std::string(name) : platform::QuotedValue(name);
}

// A file given on the command line: the folder it is in (relative names
// are in `directory`) and its plain name.
struct GivenFile {
  fs::path folder;
  std::string name;
};

std::optional<GivenFile> Locate(const fs::path& directory, std::string_view argument) {
  const fs::path given{std::string(argument)};
  GivenFile file{directory / given.parent_path(), given.filename().string()};
  if (!platform::IsPlainFileName(file.name)) return std::nullopt;
  return file;
}

std::string Reason(const std::error_code& error) {
  return error ? " (" + error.message() + ")" : std::string();
}

bool SameLettersAsideCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The saved game in the folder whose name is the given one, or NAME.RL for a
// NAME without a point, letter case aside, as the file picker matches names;
// the first in byte order when more than one does. Empty when none does.
std::string FindSavedGameAsideCase(const fs::path& folder, std::string_view name) {
  std::vector<platform::DirectoryEntry> entries;
  std::error_code error;
  if (!platform::ListDirectory(folder, entries, error)) return {};
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  std::vector<std::string> wanted{std::string(name)};
  if (name.find('.') == std::string_view::npos) wanted.push_back(files::SaveFileName(name));
  for (const std::string& want : wanted)
    for (const auto& entry : entries)
      if (!entry.isDirectory && SameLettersAsideCase(entry.name, want)) return entry.name;
  return {};
}

CommandLineAnswer ExportPgn(std::string_view argument, const fs::path& directory) {
  std::optional<GivenFile> file = Locate(directory, argument);
  if (!file) return Refuse(platform::QuotedValue(argument) + " is not a file name");
  std::string shown = Shown(argument);

  platform::RecordFile record;
  bool opened = record.openForReading(file->folder, file->name, files::kSavedGameSize);
  // NAME stands for NAME.RL, as the save dialog names it.
  if (!opened && record.error() == std::errc::no_such_file_or_directory &&
      file->name.find('.') == std::string::npos) {
    const std::string saved = files::SaveFileName(file->name);
    if (record.openForReading(file->folder, saved, files::kSavedGameSize)) {
      opened = true;
      file->name = saved;
      shown += " (" + saved + ")";
    }
  }
  if (!opened && record.error() == std::errc::no_such_file_or_directory) {
    const std::string found = FindSavedGameAsideCase(file->folder, file->name);
    if (!found.empty() && record.openForReading(file->folder, found, files::kSavedGameSize)) {
      opened = true;
      file->name = found;
      shown += " (" + found + ")";
    }
  }
  if (!opened) {
    if (record.error() == std::errc::no_such_file_or_directory)
      return Answer(kFileExit, shown + ": " + std::string(files::kNoSuchGame));
    return Answer(kFileExit,
                  shown + ": " + std::string(files::kCannotOpenGame) + Reason(record.error()));
  }
  // Only the first record of a longer file is read, as LOAD reads it.
  files::SavedGameRecord bytes{};
  const bool read = record.readRecord(bytes);
  const std::error_code readError = record.error();
  record.close();
  game::GameState game;
  if (!read && readError)
    return Answer(kFileExit, shown + ": " + std::string(files::kNotASavedGame) + Reason(readError));
  if (!read || !files::DecodeSavedGame(bytes, game))
    return Answer(kBadArgumentsExit, shown + ": " + std::string(files::kNotASavedGame));

  // The clocks kept beside the game, when a station with clocks saved it.
  const files::ClockFileRead clocks = files::ReadClockFile(file->folder, file->name, bytes);
  files::PgnExport pgn =
      clocks.clocks ? files::ExportPgn(game, *clocks.clocks) : files::ExportPgn(game);
  std::string warning;
  if (!pgn.problem.empty()) warning = shown + ": " + pgn.problem;
  return Answer(0, std::move(warning), std::move(pgn.text));
}

CommandLineAnswer ImportPgn(std::string_view source, std::string_view saveName, bool force,
                            const fs::path& directory) {
  const std::string base = files::SaveNameBase(saveName);
  if (const std::string fault = files::SaveNameFault(base); !fault.empty())
    return Refuse(platform::QuotedValue(saveName) + " cannot name a saved game: " + fault);
  const std::string target = files::SaveFileName(base);

  // An existing game is replaced only when asked, and never when it is
  // something that cannot be written (a read-only file, a directory).
  std::error_code ignored;
  const bool exists =
      fs::exists(fs::symlink_status(platform::PathInDirectory(directory, target), ignored));
  if (exists && !force)
    return Answer(kFileExit, target + " already exists; give --force to replace it");
  if (exists && !files::FileExists(directory, target))
    return Answer(kFileExit, target + " cannot be replaced: it is not a file that can be written");

  const std::optional<GivenFile> file = Locate(directory, source);
  if (!file) return Refuse(platform::QuotedValue(source) + " is not a file name");
  const std::string shown = Shown(source);
  std::error_code readError;
  const files::PgnReader pgn = files::ReadPgnFile(file->folder, file->name, readError);
  if (readError) return Answer(kFileExit, shown + ": cannot be read" + Reason(readError));

  const auto at = [&](const files::PgnPlace& place) {
    if (place.line == 0) return shown + ": ";
    return shown + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) + ": ";
  };
  if (pgn.failed()) return Answer(kBadArgumentsExit, at(pgn.errorPlace()) + pgn.error());
  const files::PgnImport made = files::ImportPgn(pgn.game());
  if (!made.problem.empty()) return Answer(kBadArgumentsExit, at(made.place) + made.problem);

  const files::SavedGameRecord record = files::EncodeSavedGame(made.game);
  std::error_code error;
  if (!platform::ReplaceFile(
          directory, target,
          std::string_view(reinterpret_cast<const char*>(record.data()), record.size()), error))
    return Answer(kFileExit, target + ": cannot be written" + Reason(error));
  // Its clocks, when every move carries one, beside it as a station saves
  // them; an older companion of that name no longer matches the record.
  if (made.clocks && !files::WriteClockFile(directory, target, *made.clocks, record, error))
    return Answer(kFileExit, files::ClockFileName(target) + ": cannot be written" + Reason(error));

  const game::GameState& game = made.game;
  const int halfMoves = game::HalfMovesBefore(game);
  return Answer(0, {},
                target + " written: " + std::to_string(halfMoves) +
                    (halfMoves == 1 ? " half-move, " : " half-moves, ") +
                    (game.whiteToMove == 1 ? "White" : "Black") +
                    " to move at move " + std::to_string(game.moveNumber) + ".\n");
}

}  // namespace

bool AsksForPgn(std::span<const std::string_view> arguments) {
  return std::any_of(arguments.begin(), arguments.end(), [](std::string_view argument) {
    return argument == kExportPgnOption || argument == kImportPgnOption;
  });
}

CommandLineAnswer AnswerPgnCommandLine(std::span<const std::string_view> arguments,
                                       const fs::path& directory) {
  const auto count = [&](std::string_view option) {
    return std::count(arguments.begin(), arguments.end(), option);
  };
  std::vector<std::string_view> operands;
  for (const std::string_view argument : arguments) {
    if (argument == kExportPgnOption || argument == kImportPgnOption || argument == kForceOption)
      continue;
    if (argument.starts_with("-") && argument.size() > 1)
      return Refuse("unknown argument " + platform::QuotedValue(argument));
    operands.push_back(argument);
  }
  const bool exporting = count(kExportPgnOption) > 0;
  if (count(kExportPgnOption) + count(kImportPgnOption) != 1)
    return Refuse("give --export-pgn or --import-pgn once");
  if (exporting) {
    if (count(kForceOption) > 0) return Refuse("--force goes with --import-pgn only");
    if (operands.size() != 1) return Refuse("--export-pgn takes one saved game: NAME.RL");
    return ExportPgn(operands.front(), directory);
  }
  if (operands.size() != 2)
    return Refuse("--import-pgn takes a PGN file and a name: FILE.PGN NAME");
  return ImportPgn(operands[0], operands[1], count(kForceOption) > 0, directory);
}

}  // namespace rookline::node
