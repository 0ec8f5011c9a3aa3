#include "node/Startup.h"

#include <array>
#include <string>

#include "comm/Configuration.h"
#include "game/NewGame.h"
#include "node/LocalNode.h"
#include "node/RemoteNode.h"
#include "node/Station.h"
#include "platform/pc/Colours.h"
#include "platform/pc/Keys.h"
#include "platform/system/EndProgram.h"
#include "tui/Menus.h"
#include "tui/Prompts.h"
#include "tui/Windows.h"

namespace rookline::node {
namespace {

namespace colour = platform::colour;

constexpr std::string_view kDescription =
    "Chess for two players, each at a station, over a modem line";
constexpr platform::Milliseconds kTitlePause{4000};

}  // namespace

int BaudForMenuAnswer(int answer) {
  static constexpr std::array<int, 6> kRates = {300, 1200, 2400, 4800, 9600, 19200};
  if (answer < 1 || answer > int(kRates.size())) return 0;
  return kRates[std::size_t(answer - 1)];
}

void ShowTitleScreen(Station& station) {
  tui::Console& console = station.console;
  tui::FullScreenWindow(console);
  console.ClearWindow();
  console.SetTextColour(colour::kYellow);
  tui::CentreLine(console, 1, kProductName);
  console.SetTextColour(colour::kCyan);
  tui::CentreLine(console, 6, kDescription);
  console.SetTextColour(colour::kRed);
  tui::CentreLine(console, 8, "Version " + std::string(kVersion));
  console.WriteLineEnd();
  // The title stands four seconds, or until a key, which is spent on it.
  auto& waiter = console.waiter();
  const platform::TimePoint end = console.clock().now() + kTitlePause;
  while (!console.KeyWaiting() && console.clock().now() < end) waiter.waitUntil(end);
  if (console.KeyWaiting() && console.GetKey() == platform::keys::kExtended) console.GetKey();
}

void SetUpProgram(Station& station) {
  tui::Console& console = station.console;
  tui::Toolkit& toolkit = station.toolkit;
  comm::CommConfig& config = station.config;

  // The communications settings hold CommConfig's start values (a new
  // station's, or StartProgram's); the configuration file, once read below,
  // replaces them.
  station.line.call.WentOffline();
  station.line.call.DialNumber.clear();
  station.game.saveFileName.clear();
  station.SquareWidth = 3;

  tui::DefineMenu(station.MainMenu, "Rookline Menu",
                  "Quit/Local Player (place call)/Remote Player (receive call)/"
                  "Update Configuration/Temporarily Change Baud Rate",
                  1, 1, 1, "");
  tui::DefineMenu(station.BaudMenu, "Baud", "300/1200/2400/4800/9600/19,200", 33, 9, 1, "");
  tui::DefineWindow(toolkit.BoardWindow, "ROOKLINE Board Window", 2, 11, 78, 24);
  tui::DefineWindow(toolkit.MessageWindow, "ROOKLINE Message Window", 2, 2, 78, 8);

  game::NewGame(station.gameContext);

  // The blank screen both node loops begin from.
  console.SetTextColour(colour::kRed);
  console.ClearWindow();
  tui::SaveScreen(console, station.blankScreen);

  comm::ReadConfig(toolkit, config, station.machine.directory);
}

void RunMainMenu(Station& station) {
  tui::Console& console = station.console;
  for (;;) {
    console.SetTextColour(colour::kWhite);
    switch (tui::FullScreenMenu(station.toolkit, station.MainMenu)) {
      case 1:  // Quit (also Esc)
        tui::FullScreenWindow(console);
        console.ClearWindow();
        throw EndProgram::PlayerQuit();
      case 2:
        RunLocalNode(station);
      case 3:
        RunRemoteNode(station);
      case 4:
        comm::EditCommConfig(station.toolkit, station.config, station.machine.directory);
        break;
      case 5:
        // For this run only: the file keeps its rate.
        if (const int baud = BaudForMenuAnswer(tui::PopUpMenu(station.toolkit, station.BaudMenu)))
          station.config.baud = std::int16_t(baud);
        break;
      default:
        break;
    }
  }
}

void StartProgram(Station& station) {
  // The console and the toolkit (banner, today's date) are set up with the
  // station; no help file is named yet; communications start from their
  // defaults, off line.
  station.config = comm::CommConfig{};
  station.line.call.WentOffline();
  ShowTitleScreen(station);
  SetUpProgram(station);
  RunMainMenu(station);
}

}  // namespace rookline::node
