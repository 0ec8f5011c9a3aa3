#pragma once
// What the saved-game, picker, capture, alarm and help routines work with:
// the game's context (toolkit, line output, game record), the directory the
// station's files live in, the folder of the installed help file, the
// station's alarm, and the game as a saved file last held it.
#include <filesystem>

#include "files/Alarm.h"
#include "files/SavedGame.h"
#include "game/GameContext.h"

namespace rookline::files {

struct FilesContext {
  game::GameContext& game;
  const std::filesystem::path& directory;
  const std::filesystem::path& helpFileFolder;  // empty for none
  AlarmState& alarm;
  KeptGame& kept;
};

}  // namespace rookline::files
