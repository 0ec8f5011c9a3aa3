#include "files/SavedGame.h"

#include <algorithm>
#include <cstdio>

#include "comm/LineOutput.h"
#include "files/FilePicker.h"
#include "files/FilesContext.h"
#include "files/SavedGameRecord.h"
#include "game/BaseName.h"
#include "game/BoardDisplay.h"
#include "platform/pc/Keys.h"
#include "platform/system/FileServices.h"
#include "tui/Keyboard.h"
#include "tui/PopUp.h"
#include "tui/Prompts.h"
#include "tui/Text.h"
#include "tui/Windows.h"

namespace rookline::files {
namespace {

// Every dialog here works on the whole screen, cleared, inside a pop-up
// whose Close puts back the screen, the cursor and the window.
void clearWholeScreen(tui::Console& console) {
  tui::FullScreenWindow(console);
  console.clearWindow();
}

// A line for both stations, under the "now saving" announcement both show,
// then the black-piece colour on both.
void tellBothStations(comm::LineOutput& line, std::string_view text) {
  line.echoLine(text, comm::EchoTo::ScreenAndCall);
  line.echoText(comm::BlackColourText, comm::EchoTo::ScreenAndCall);
}

// A record as the bytes of a file.
std::string_view RecordText(const SavedGameRecord& record) {
  return {reinterpret_cast<const char*>(record.data()), record.size()};
}

std::string characterName(unsigned char c) {
  if (c == ' ') return "a blank";
  if (c < 0x21 || c >= 0x7F) {
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", c);
    return "the character " + std::string(code);
  }
  return std::string("'") + char(c) + "'";
}

}  // namespace

bool HoldsUnsavedMoves(const game::GameState& game, const KeptGame& kept) {
  const bool begun = game.moveNumber != 1 || game.whiteToMove != 1 ||
                     std::any_of(game.history.begin(), game.history.end(),
                                 [](const game::MoveRecord& move) { return move != game::MoveRecord{}; });
  return begun && (!kept || EncodeSavedGame(game) != *kept);
}

std::string UnsavedMovesOfSavedGame(const game::GameState& game, const KeptGame& kept) {
  if (game.saveFileName.empty() || !HoldsUnsavedMoves(game, kept)) return {};
  return "the unsaved moves of saved game " + game::BaseName(game.saveFileName);
}

std::string RecoveryFileName(int number) {
  if (number < 0 || number >= kMostRecoveries) return {};
  if (number == 0) return std::string(kRecoveryFileName);
  const std::string digits = std::to_string(number);
  return std::string("RECOVER").substr(0, 8 - digits.size()) + digits + ".RL";
}

bool IsRecoveryFileName(std::string_view name) {
  const std::string upper = tui::UpperText(std::string(name));
  for (int number = 0; number < kMostRecoveries; ++number)
    if (upper == RecoveryFileName(number)) return true;
  return false;
}

std::vector<std::string> WaitingRecoveries(const std::filesystem::path& directory) {
  std::vector<std::string> waiting;
  for (int number = 0; number < kMostRecoveries; ++number) {
    const std::string name = RecoveryFileName(number);
    std::error_code ignored;
    if (std::filesystem::is_regular_file(platform::PathInDirectory(directory, name), ignored))
      waiting.push_back(name);
  }
  return waiting;
}

std::string RecoveryFileFor(const std::filesystem::path& directory, const game::GameState& game,
                            const KeptGame& kept, bool& replace) {
  replace = kept.has_value() && IsRecoveryFileName(game.saveFileName);
  if (replace) return tui::UpperText(game.saveFileName);
  for (int number = 0; number < kMostRecoveries; ++number) {
    const std::string name = RecoveryFileName(number);
    std::error_code ignored;
    if (!std::filesystem::exists(
            std::filesystem::symlink_status(platform::PathInDirectory(directory, name), ignored)))
      return name;
  }
  return {};
}

bool ClaimRecoveryFile(const std::filesystem::path& directory, const SavedGameRecord& record,
                       std::string& name, std::error_code& error) {
  error.clear();
  name.clear();
  for (int number = 0; number < kMostRecoveries; ++number) {
    const std::string candidate = RecoveryFileName(number);
    // A name seen taken is passed over without writing; one taken between
    // this look and the write fails the write alone, and the next is tried.
    std::error_code ignored;
    if (std::filesystem::exists(std::filesystem::symlink_status(
            platform::PathInDirectory(directory, candidate), ignored)))
      continue;
    name = candidate;
    if (platform::WriteNewFile(directory, candidate, RecordText(record), error)) return true;
    if (error != std::errc::file_exists) return false;
  }
  name.clear();
  error = std::make_error_code(std::errc::file_exists);
  return false;
}

std::string KeepForRecovery(const std::filesystem::path& directory, const game::GameState& game,
                            const KeptGame& kept, std::error_code& error) {
  bool replace = false;
  const std::string chosen = RecoveryFileFor(directory, game, kept, replace);
  const SavedGameRecord record = EncodeSavedGame(game);
  if (replace)
    return platform::ReplaceFile(directory, chosen, RecordText(record), error) ? chosen
                                                                                 : std::string();
  std::string name;
  return ClaimRecoveryFile(directory, record, name, error) ? name : std::string();
}

void LetGoOfRecovery(const std::filesystem::path& directory, RecoveryOnDisk& onDisk) {
  std::error_code ignored;
  if (onDisk.made)
    platform::RemoveFile(directory, onDisk.name, ignored);
  else if (!onDisk.name.empty() && onDisk.before && onDisk.written != onDisk.before)
    platform::ReplaceFile(directory, onDisk.name, RecordText(*onDisk.before), ignored);
  onDisk = {};
}

bool KeepOnDisk(const std::filesystem::path& directory, const game::GameState& game,
                const KeptGame& kept, RecoveryOnDisk& onDisk, std::string& name,
                std::error_code& error) {
  error.clear();
  name.clear();
  // The recovery file the game came from (loaded from it or saved to it)
  // holds what the game was loaded or saved as, and gets it back when the
  // game lets it go; one this run made becomes such a file once the player
  // has saved to it or loaded from it.
  const bool cameFromRecovery = kept.has_value() && IsRecoveryFileName(game.saveFileName);
  const std::string cameFrom = cameFromRecovery ? tui::UpperText(game.saveFileName) : std::string();
  if (cameFromRecovery && onDisk.name == cameFrom && onDisk.made) onDisk = {cameFrom, false, kept, kept};
  if (!HoldsUnsavedMoves(game, kept)) {
    LetGoOfRecovery(directory, onDisk);
    return true;
  }
  // The file the game came from holds it again; else the one this run
  // made for it; else a new one.
  const std::string target = cameFromRecovery ? cameFrom : onDisk.made ? onDisk.name : std::string();
  if (!onDisk.name.empty() && onDisk.name != target) LetGoOfRecovery(directory, onDisk);
  const SavedGameRecord record = EncodeSavedGame(game);
  if (target.empty()) {
    if (!ClaimRecoveryFile(directory, record, name, error)) return false;
    onDisk = {name, true, std::nullopt, record};
    return true;
  }
  name = target;
  if (onDisk.name != target) onDisk = {target, false, kept, kept};
  if (onDisk.written == record) return true;
  if (!platform::ReplaceFile(directory, target, RecordText(record), error)) return false;
  onDisk.written = record;
  return true;
}

bool FileExists(const std::filesystem::path& directory, std::string_view name) {
  platform::RecordFile file;
  if (!file.open(directory, name.substr(0, 66), kSavedGameSize)) return false;
  file.close();
  return true;
}

std::string SaveNameFault(std::string_view base) {
  if (base.empty()) return "no file name was given";
  // The name must be one that the picker can list again: 8+3 characters of
  // those an 8+3 name allows, so no separator can reach another directory.
  for (const char c : base) {
    if (!platform::IsDosName(std::string(1, c)))
      return "a file name cannot hold " + characterName(static_cast<unsigned char>(c));
  }
  if (!platform::IsDosName(std::string(base) + ".RL")) return "a file name has at most 8 characters";
  return {};
}

std::string SaveNameProblem(std::string_view base) {
  const std::string fault = SaveNameFault(base);
  return fault.empty() ? fault : "Saving of this game aborted : " + fault + ".";
}

std::string SaveNameBase(std::string_view typed) {
  std::string base(typed);
  if (const int dot = tui::PosNoCase(".", base); dot > 0) base.resize(std::size_t(dot - 1));
  return base;
}

std::string SaveFileName(std::string_view base) {
  return tui::UpperText(std::string(base) + ".RL");
}

void SaveGame(FilesContext& context) {
  auto& toolkit = context.game.toolkit;
  auto& console = toolkit.console;
  auto& line = context.game.line;
  auto& game = context.game.game;

  game::Announce(context.game, "Local Node is now saving this game...");
  tui::PopUp dialog(toolkit.console);
  clearWholeScreen(toolkit.console);
  tui::CentreLine(console, 25, "Strike <ESC> to abort");
  tui::WriteAt(console, 5, 5, "Enter save file name : ");
  console.brightOn();
  const auto abort = [&](std::string_view text) {
    dialog.close();
    tellBothStations(line, text);
  };
  // The dialog edits a name of its own, the game's offered: Enter keeps it,
  // typing replaces it. The game keeps the file it had until a name passes.
  std::string typedName = game::BaseName(game.saveFileName);
  toolkit.lastKey =
      tui::EditLine(toolkit, typedName, 8, console.cursorColumn(), console.cursorRow(),
                    tui::OfferedText::ReplaceWhenTyping);
  if (toolkit.lastKey == platform::keys::kEsc) {
    abort("Saving of this game was aborted.");
    return;
  }

  const std::string base = SaveNameBase(typedName);
  if (const std::string problem = SaveNameProblem(base); !problem.empty()) {
    tui::StrikeAnyKey(toolkit, problem);
    abort("Saving of this game was aborted.");
    return;
  }
  game.saveFileName = SaveFileName(base);
  const std::string& name = game.saveFileName;

  bool writable = true;
  if (FileExists(context.directory, name)) {
    if (!tui::Verify(toolkit, 10, "File already exists.  Overwrite", 1)) {
      abort("Saving of this game was aborted because it already exists.");
      return;
    }
  } else {
    // Something of that name that cannot be opened for writing (a read-only
    // file, a directory) is not replaced behind the player's back.
    std::error_code ignored;
    writable = !std::filesystem::exists(platform::PathInDirectory(context.directory, name), ignored);
  }

  const SavedGameRecord record = EncodeSavedGame(game);
  std::error_code error;
  if (!writable || !platform::ReplaceFile(context.directory, name, RecordText(record), error)) {
    tui::StrikeAnyKey(toolkit, "Saving of this game aborted : Error in writing save file.");
    abort("Aborted.");
    return;
  }
  context.kept = record;
  if (context.companion != nullptr) context.companion->gameSaved(name, record);
  dialog.close();
  // The status panel names the file the game is now saved in.
  if (context.game.boardShown) game::DrawBoard(context.game);
  game::Announce(context.game, "This game has been saved.");
}

bool LoadGame(FilesContext& context) {
  auto& toolkit = context.game.toolkit;
  auto& line = context.game.line;
  auto& game = context.game.game;

  game::Announce(context.game, "The Local Node is loading a previously saved game.");
  const std::string unsavedMoves = UnsavedMovesOfSavedGame(game, context.kept);
  game.forgetSaveFile();
  tui::PopUp dialog(toolkit.console);
  clearWholeScreen(toolkit.console);
  const bool notBegun = game.moveNumber == 1 && game.whiteToMove == 1;
  const std::string question = unsavedMoves.empty() ? "Abandon this game" : "Abandon " + unsavedMoves;
  if (!notBegun && !tui::Verify(toolkit, 9, question, 2)) {
    dialog.close();
    game::Announce(context.game, "Loading of a new game was aborted by the local node.");
    return false;
  }

  // The picker's own field, which starts as the pattern it lists; the game
  // takes the file picked, loaded or not.
  std::string name = "*.rl";
  PickFile(context, name, "Please Select A Saved Game");
  game.saveFileName = name;
  if (name.empty()) {
    dialog.close();
    line.echoText(comm::BlackColourText, comm::EchoTo::ScreenAndCall);
    return false;
  }
  const auto fail = [&](std::string_view message, std::string_view announcement) {
    tui::StrikeAnyKey(toolkit, message);
    dialog.close();
    game::Announce(context.game, announcement);
  };
  if (!FileExists(context.directory, name)) {
    fail(kNoSuchGame, "Loading of a new game was aborted because it does not exist.");
    return false;
  }
  constexpr std::string_view kReadError =
      "Loading of new game was aborted due to a disk read error.";
  platform::RecordFile file;
  if (!file.open(context.directory, name, kSavedGameSize)) {
    fail(kCannotOpenGame, kReadError);
    return false;
  }
  // Only the first record of a longer file is read. A short file, a failed
  // read, or a record the game could not hold all leave the game as it was.
  SavedGameRecord record{};
  const bool read = file.readRecord(record);
  file.close();
  if (!read || !DecodeSavedGame(record, game)) {
    fail(kNotASavedGame, kReadError);
    return false;
  }
  context.kept = EncodeSavedGame(game);
  if (context.companion != nullptr) context.companion->gameLoaded(name, record);
  dialog.close();
  game::DrawBoard(context.game);
  return true;
}

}  // namespace rookline::files
