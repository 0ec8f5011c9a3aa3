#include "node/Startup.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "comm/Configuration.h"
#include "files/SavedGame.h"
#include "game/NewGame.h"
#include "node/LocalNode.h"
#include "node/RemoteNode.h"
#include "node/Station.h"
#include "platform/event/Waiter.h"
#include "platform/pc/Colours.h"
#include "platform/pc/Keys.h"
#include "platform/system/EndProgram.h"
#include "platform/system/FileServices.h"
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

std::pair<std::string, std::string> RecoveryNotice(const std::vector<std::string>& waiting,
                                                   std::string_view folder) {
  constexpr std::size_t kWidest = 78;
  std::string first;
  if (waiting.size() == 1) {
    first = "A recovered game is waiting in " + waiting.front() + ": [load] it as Local Player.";
  } else {
    first = std::to_string(waiting.size()) + " recovered games are waiting:";
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      const std::string more = " and " + std::to_string(waiting.size() - i) + " more";
      const std::string next = (i == 0 ? " " : ", ") + waiting[i];
      const bool last = i + 1 == waiting.size();
      if (first.size() + next.size() + (last ? 0 : more.size()) > kWidest) {
        first += more;
        break;
      }
      first += next;
    }
  }
  // The folder's end tells it best when the whole path is too long.
  std::string second = "in " + std::string(folder);
  if (second.size() > kWidest) second = "in ..." + std::string(folder.substr(folder.size() - (kWidest - 6)));
  return {first, second};
}

int BaudForMenuAnswer(int answer) {
  static constexpr std::array<int, 6> kRates = {300, 1200, 2400, 4800, 9600, 19200};
  if (answer < 1 || answer > int(kRates.size())) return 0;
  return kRates[std::size_t(answer - 1)];
}

void ShowTitleScreen(Station& station) {
  tui::Console& console = station.console;
  tui::FullScreenWindow(console);
  console.clearWindow();
  console.setTextColour(colour::kYellow);
  tui::CentreLine(console, 1, kProductName);
  console.setTextColour(colour::kCyan);
  tui::CentreLine(console, 6, kDescription);
  console.setTextColour(colour::kRed);
  tui::CentreLine(console, 8, "Version " + std::string(kVersion));
  const std::vector<std::string> waiting = files::WaitingRecoveries(station.machine.directory);
  if (!waiting.empty()) {
    console.setTextColour(colour::kWhite);
    const auto [first, second] = RecoveryNotice(waiting, platform::CurrentDirectory(station.machine.directory));
    tui::CentreLine(console, 12, first);
    tui::CentreLine(console, 13, second);
  }
  console.writeLineEnd();
  // The title stands four seconds, or until a key, which is spent on it.
  auto& waiter = console.waiter();
  const platform::TimePoint end = console.clock().now() + kTitlePause;
  while (!console.keyWaiting() && console.clock().now() < end) waiter.waitUntil(end);
  if (console.keyWaiting() && console.getKey() == platform::keys::kExtended) console.getKey();
}

void SetUpProgram(Station& station) {
  tui::Console& console = station.console;
  tui::Toolkit& toolkit = station.toolkit;
  comm::CommConfig& config = station.config;

  // The communications settings hold CommConfig's start values (a new
  // station's, or StartProgram's); the configuration file, once read below,
  // replaces them.
  station.line.call.wentOffline();
  station.line.call.dialNumber.clear();
  station.game.forgetSaveFile();
  station.squareWidth = 3;

  tui::DefineMenu(station.mainMenu, "Rookline Menu",
                  "Quit/Local Player (place call)/Remote Player (receive call)/"
                  "Update Configuration/Temporarily Change Baud Rate",
                  1, 1, 1, "");
  tui::DefineMenu(station.baudMenu, "Baud", "300/1200/2400/4800/9600/19,200", 33, 9, 1, "");
  tui::DefineWindow(toolkit.boardWindow, "ROOKLINE Board Window", 2, 11, 78, 24);
  tui::DefineWindow(toolkit.messageWindow, "ROOKLINE Message Window", 2, 2, 78, 8);

  game::NewGame(station.gameContext);

  // The blank screen both node loops begin from.
  console.setTextColour(colour::kRed);
  console.clearWindow();
  tui::SaveScreen(console, station.blankScreen);

  // Started in a role, the run does not stop at the first-run form: the
  // start values serve, and the node loop says so. A guest's station reads
  // no file at all and keeps to the start values.
  if (station.startRole == Station::StartRole::Menu)
    comm::ReadConfig(toolkit, config, station.machine.directory);
  else if (station.settingsFile)
    station.onStartValues = !comm::ReadConfigOrStartValues(toolkit, config, station.machine.directory);
}

void RunMainMenu(Station& station) {
  tui::Console& console = station.console;
  for (;;) {
    console.setTextColour(colour::kWhite);
    switch (tui::FullScreenMenu(station.toolkit, station.mainMenu)) {
      case 1:  // Quit (also Esc)
        tui::FullScreenWindow(console);
        console.clearWindow();
        throw EndProgram::quitByPlayer();
      case 2:
        RunLocalNode(station);
      case 3:
        RunRemoteNode(station);
      case 4:
        comm::EditCommConfig(station.toolkit, station.config, station.machine.directory);
        break;
      case 5:
        // For this run only: the file keeps its rate.
        if (const int baud = BaudForMenuAnswer(tui::PopUpMenu(station.toolkit, station.baudMenu)))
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
  station.line.call.wentOffline();
  if (station.startRole == Station::StartRole::Menu) ShowTitleScreen(station);
  SetUpProgram(station);
  if (station.startRole == Station::StartRole::LocalPlayer) RunLocalNode(station);
  if (station.startRole == Station::StartRole::RemotePlayer) RunRemoteNode(station);
  RunMainMenu(station);
}

}  // namespace rookline::node
