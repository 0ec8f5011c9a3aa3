#include "node/Station.h"

#include <exception>
#include <string>

#include "node/Startup.h"
#include "platform/system/EndProgram.h"

namespace rookline::node {

Station::Station(Machine m)
    : machine(std::move(m)),
      console(machine.video, machine.keys, machine.waiter, machine.clock, machine.speaker),
      toolkit(console),
      port(machine.waiter, machine.wiring, modemNotReady),
      line(console, port, config) {
  gameContext.clocks = &gameClock;
  filesContext.companion = &gameClock;
}

int Station::run() {
  try {
    StartProgram(*this);
  } catch (const EndProgram& end) {
    endMessage = end.message;
    if (end.playerQuit)
      files::LetGoOfRecovery(machine.directory, recoveryOnDisk);
    else
      keepUnsavedGame();
    return end.exitCode;
  } catch (const std::exception& failure) {
    endMessage = std::string("stopped by an internal error: ") + failure.what();
    keepUnsavedGame();
    return 1;
  }
}

namespace {

std::string KeptNote(const std::string& file) {
  return "moves no saved file holds are kept in " + file + " ([load] it)";
}

std::string LostNote(const std::string& file, const std::string& why) {
  if (file.empty())
    return "moves no saved file holds are lost: the recovery files " + files::RecoveryFileName(0) +
           " to " + files::RecoveryFileName(files::kMostRecoveries - 1) +
           " are all waiting ([load] them, then remove them)";
  return "moves no saved file holds are lost: " + file + " cannot be written" +
         (why.empty() ? std::string() : ": " + why);
}

}  // namespace

void Station::keepGameOnDisk() {
  std::string name;
  std::error_code error;
  // A write that fails here is tried again after the next change, and at
  // the end of the run, which says what became of the game.
  files::KeepOnDisk(machine.directory, game, keptGame, recoveryOnDisk, name, error);
}

void Station::keepUnsavedGame() {
  // Written once more, whatever the disk held: the end's note says only
  // what this write did.
  if (files::HoldsUnsavedMoves(game, keptGame)) recoveryOnDisk.written.reset();
  std::string name;
  std::error_code error;
  const bool kept = files::KeepOnDisk(machine.directory, game, keptGame, recoveryOnDisk, name, error);
  if (!files::HoldsUnsavedMoves(game, keptGame)) return;
  const std::string note = kept ? KeptNote(recoveryOnDisk.name) : LostNote(name, error.message());
  endMessage += (endMessage.empty() ? "" : "\n") + note;
}

std::optional<platform::FileToKeep> Station::recoveryOnFailure() const {
  if (!files::HoldsUnsavedMoves(game, keptGame)) return std::nullopt;
  platform::FileToKeep file;
  file.directory = machine.directory;
  // The file this run made for the game is its own to replace; otherwise
  // as an ending in order would choose.
  file.name = files::RecoveryFileFor(machine.directory, game, keptGame, file.replace);
  if (!file.replace && recoveryOnDisk.made) {
    file.name = recoveryOnDisk.name;
    file.replace = true;
  }
  if (file.name.empty()) return std::nullopt;
  const files::SavedGameRecord record = files::EncodeSavedGame(game);
  file.bytes.assign(reinterpret_cast<const char*>(record.data()), record.size());
  file.keptNote = KeptNote(file.name);
  file.lostNote = LostNote(file.name, {});
  return file;
}

}  // namespace rookline::node
