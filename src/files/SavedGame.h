#pragma once
// The SAVE and LOAD commands: the current game to a ".RL" file in the
// station's directory and back, with their dialogs on the Local Node and
// what the other station is told. The file is one SavedGameRecord.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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

// What a question that would lose them calls the moves a game in a save
// file holds beyond its file: "the unsaved moves of saved game OPERA".
// Empty when the game is in no save file or its file holds it all.
std::string UnsavedMovesOfSavedGame(const game::GameState& game, const KeptGame& kept);

// Where a game with unsaved moves is kept when the program ends any other
// way than by the player's quit; LOAD lists it like any saved game. A
// recovery nobody has loaded is never replaced: the next one goes under
// the next name, RECOVER1.RL to RECOVER9.RL, then RECOVE10.RL to
// RECOVE99.RL, all 8+3 names the picker shows.
inline constexpr std::string_view kRecoveryFileName = "RECOVER.RL";
inline constexpr int kMostRecoveries = 100;

// The recovery name of that number (0 for RECOVER.RL); empty past the last.
std::string RecoveryFileName(int number);
// True for one of those names, in any case.
bool IsRecoveryFileName(std::string_view name);
// The recovery files waiting in the directory, in the order of their names.
std::vector<std::string> WaitingRecoveries(const std::filesystem::path& directory);

// Where the game's recovery goes: the recovery file the game came from (it
// was loaded from it or saved to it, so that file holds this game and has
// been looked at), else the first recovery name no file has; empty when
// every name is taken. `replace` says which of the two it is.
std::string RecoveryFileFor(const std::filesystem::path& directory, const game::GameState& game,
                            const KeptGame& kept, bool& replace);

// Writes the record under the first recovery name no file has, in one step
// and only as a new file: when the name chosen is taken meanwhile (another
// station in the same folder wrote it first), the next free name is taken.
// True with the name written; false with the name that could not be
// written (empty when every name is taken) and the reason in error.
bool ClaimRecoveryFile(const std::filesystem::path& directory, const SavedGameRecord& record,
                       std::string& name, std::error_code& error);

// Writes the game as a recovery file (RecoveryFileFor), in one step and
// never over another recovery; the name it was written to, or empty with
// the reason in error.
std::string KeepForRecovery(const std::filesystem::path& directory, const game::GameState& game,
                            const KeptGame& kept, std::error_code& error);

// The recovery file that holds the game in play while it has unsaved
// moves, so that no ending, a killed process or a power cut included,
// loses a move the station has carried out.
struct RecoveryOnDisk {
  std::string name;  // the file the game is kept in; empty for none
  // True when this run made the file: it goes once nothing is left to keep.
  // False for the recovery file the game came from, which then gets back
  // what it held (`before`).
  bool made = false;
  std::optional<SavedGameRecord> before;
  std::optional<SavedGameRecord> written;  // what the file holds, as last written
};

// Brings the disk in line with the game after it changed: a game with
// unsaved moves is written, in one step, to its recovery file (the one the
// game came from, the one this run made for it, else a new one claimed
// with ClaimRecoveryFile); a game with nothing to lose lets its file go
// (LetGoOfRecovery). Writes only when the record changed. True when the
// disk holds the game as it needs to; false with the reason in error, and
// in `name` the file that could not be written (empty when every recovery
// name is taken).
bool KeepOnDisk(const std::filesystem::path& directory, const game::GameState& game,
                const KeptGame& kept, RecoveryOnDisk& onDisk, std::string& name,
                std::error_code& error);

// The player lets the game go (or it no longer needs its file): a file this
// run made is removed, a recovery file the game came from gets back what
// it held. Afterwards the game has no file on disk.
void LetGoOfRecovery(const std::filesystem::path& directory, RecoveryOnDisk& onDisk);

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
