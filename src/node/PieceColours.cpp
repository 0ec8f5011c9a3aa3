#include "node/PieceColours.h"

#include "comm/Configuration.h"
#include "node/Station.h"
#include "tui/ColourPicker.h"
#include "tui/PopUp.h"
#include "tui/Windows.h"

namespace rookline::node {

void ChangePieceColours(Station& station) {
  auto& console = station.console;
  auto& toolkit = station.toolkit;
  tui::PopUp popUp(console);
  tui::FullScreenWindow(console);
  console.clearWindow();
  tui::ChoosePieceColours(toolkit, station.config.whiteColour, station.config.blackColour);
  // Without a settings file (a guest's station) the colours are this run's.
  if (!station.settingsFile) return;
  // A game is under way: a file that cannot be written is reported and the
  // station runs on with the colours chosen.
  comm::WriteConfig(toolkit, station.config, station.machine.directory,
                    comm::ConfigFailure::TellAndRunOn);
}

}  // namespace rookline::node
