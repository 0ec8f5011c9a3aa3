#pragma once
// The SAVE and LOAD commands: the current game to a ".RL" file in the
// station's directory and back, with their dialogs on the Local Node and
// what the other station is told. The file is one SavedGameRecord.
#include <filesystem>
#include <string>
#include <string_view>

namespace rookline::files {

struct FilesContext;

// True when a file of that name (at most 66 characters; longer is cut) can be
// opened for reading and writing, so a read-only file or a directory counts
// as missing. Leaves no file open.
bool FileExists(const std::filesystem::path& directory, std::string_view name);

// What is wrong with a save name's base (the part before ".RL") as a name on
// disk, for the player; empty when it is a good name.
std::string SaveNameProblem(std::string_view base);

// The SAVE command. The new file replaces the old one only once it is
// written whole; on any failure the old file stays as it was.
void SaveGame(FilesContext& context);

// The LOAD command. The current game changes only when a whole, sound record
// has been read; every failure leaves it as it was.
void LoadGame(FilesContext& context);

}  // namespace rookline::files
