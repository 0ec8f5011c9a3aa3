#pragma once
// What the saved-game, picker, capture, alarm and help routines work with:
// the game's context (toolkit, line output, game record), the directory the
// station's files live in, the folder of the installed help file, the
// station's alarm, and the game as a saved file last held it.
#include <filesystem>
#include <string_view>

#include "files/Alarm.h"
#include "files/SavedGame.h"
#include "files/SavedGameRecord.h"
#include "game/GameContext.h"

namespace rookline::files {

// What a station keeps beside a saved game in files of its own (the chess
// clocks): told when the game has been saved to a file, and when one has
// been loaded, before its board is drawn.
class GameCompanion {
 public:
  virtual ~GameCompanion() = default;
  virtual void gameSaved(std::string_view fileName, const SavedGameRecord& record) = 0;
  virtual void gameLoaded(std::string_view fileName, const SavedGameRecord& record) = 0;
};

struct FilesContext {
  game::GameContext& game;
  const std::filesystem::path& directory;
  const std::filesystem::path& helpFileFolder;  // empty for none
  AlarmState& alarm;
  KeptGame& kept;
  GameCompanion* companion = nullptr;  // none: the saved game's file alone
};

}  // namespace rookline::files
