#pragma once
// What the saved-game, picker, capture, alarm and help routines work with:
// the game's context (toolkit, line output, game record), the directory the
// station's files live in, and the station's alarm.
#include <filesystem>

#include "files/Alarm.h"
#include "game/GameContext.h"

namespace rookline::files {

struct FilesContext {
  game::GameContext& game;
  const std::filesystem::path& directory;
  AlarmState& alarm;
};

}  // namespace rookline::files
