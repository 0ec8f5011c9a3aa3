#pragma once
// The SAVE and LOAD commands: the current game to a ".RL" file in the
// station's directory and back, with their dialogs on the Local Node and
// what the other station is told. The file is one SavedGameRecord.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "files/SavedGameRecord.h"
#include "game/GameState.h"

namespace rookline::files {

struct FilesContext;

// The game as a saved-game file holds it: the record the last save wrote or
// the last load read. None before either.
using KeptGame = std::optional<SavedGameRecord>;

// True when the game holds moves that no saved file holds: it has begun (a
// half-move played, or the turn passed) and it is not the game last saved
// or loaded. A game that has not begun has nothing to lose.
bool HoldsUnsavedMoves(const game::GameState& game, const KeptGame& kept);

// Where a game with unsaved moves is kept when the program ends any other
// way than by the player's quit; LOAD lists it like any saved game.
inline constexpr std::string_view kRecoveryFileName = "RECOVER.RL";

// Writes the game to the recovery file, replacing the one before in one
// step; false with the reason when it cannot.
bool KeepForRecovery(const std::filesystem::path& directory, const game::GameState& game,
                     std::error_code& error);

// What LOAD tells the player when a game cannot be loaded: no such file, a
// file that cannot be opened, and one that is short or no sound record.
inline constexpr std::string_view kNoSuchGame = "File does not exist.";
inline constexpr std::string_view kCannotOpenGame = "Error in opening that saved game.";
inline constexpr std::string_view kNotASavedGame = "Error loading that saved game.";

// True when a file of that name (at most 66 characters; longer is cut) can be
// opened for reading and writing, so a read-only file or a directory counts
// as missing. Leaves no file open.
bool FileExists(const std::filesystem::path& directory, std::string_view name);

// What is wrong with a save name's base (the part before ".RL") as a name on
// disk, for the player; empty when it is a good name.
std::string SaveNameProblem(std::string_view base);
// The same as a clause ("a file name cannot hold '/'"), for other callers.
std::string SaveNameFault(std::string_view base);

// The base of a typed save name: the text before its last '.'.
std::string SaveNameBase(std::string_view typed);
// The file a good base is saved to: the base and ".RL", in upper case.
std::string SaveFileName(std::string_view base);

// The SAVE command. The new file replaces the old one only once it is
// written whole; on any failure the old file stays as it was. A game saved
// is the context's kept game.
void SaveGame(FilesContext& context);

// The LOAD command. The current game changes only when a whole, sound record
// has been read; every failure leaves it as it was. A game loaded is the
// context's kept game. True when a game was loaded.
bool LoadGame(FilesContext& context);

}  // namespace rookline::files
