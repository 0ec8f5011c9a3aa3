#include "node/Station.h"

#include <exception>

#include "node/Startup.h"
#include "platform/system/EndProgram.h"

namespace rookline::node {

Station::Station(Machine m)
    : machine(std::move(m)),
      console(machine.video, machine.keys, machine.waiter, machine.clock, machine.speaker),
      toolkit(console),
      port(machine.waiter, machine.wiring, modemNotReady),
      line(console, port, config) {}

int Station::Run() {
  try {
    StartProgram(*this);
  } catch (const EndProgram& end) {
    endMessage = end.message;
    if (!end.playerQuit) keepUnsavedGame();
    return end.exitCode;
  } catch (const std::exception& failure) {
    endMessage = std::string("stopped by an internal error: ") + failure.what();
    keepUnsavedGame();
    return 1;
  }
}

void Station::keepUnsavedGame() {
  if (!files::HoldsUnsavedMoves(game, keptGame)) return;
  const std::string file(files::kRecoveryFileName);
  std::error_code error;
  const std::string note = files::KeepForRecovery(machine.directory, game, error)
                               ? "moves no saved file holds are kept in " + file + " ([load] it)"
                               : "moves no saved file holds are lost: " + file +
                                     " cannot be written: " + error.message();
  endMessage += (endMessage.empty() ? "" : "\n") + note;
}

}  // namespace rookline::node
