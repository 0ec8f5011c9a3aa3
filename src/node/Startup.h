#pragma once
// The program's start-up and its main menu: the title screen, the start
// values, the two menus and the two windows, a new game, the blank screen
// the node loops begin from, the configuration, and then the menu from which
// the user gives this station its role.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rookline::node {

class Station;

inline constexpr std::string_view kProductName = "Rookline";
inline constexpr std::string_view kVersion = "3.4";

// Runs the start-up in its order and then the main menu; ends only by
// EndProgram.
[[noreturn]] void StartProgram(Station& station);

// The title screen; when recovered games wait in the station's folder, it
// says which and where.
void ShowTitleScreen(Station& station);
void SetUpProgram(Station& station);
[[noreturn]] void RunMainMenu(Station& station);

// The line speed for an answer of the baud-rate menu; 0 for an answer that
// names none.
int BaudForMenuAnswer(int answer);

// The title screen's two lines on the recovered games waiting in the
// folder: their names (as many as fit, then how many more), and the folder.
std::pair<std::string, std::string> RecoveryNotice(const std::vector<std::string>& waiting,
                                                   std::string_view folder);

}  // namespace rookline::node
