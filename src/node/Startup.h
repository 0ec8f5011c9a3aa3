#pragma once
// The program's start-up and its main menu: the title screen, the start
// values, the two menus and the two windows, a new game, the blank screen
// the node loops begin from, the configuration, and then the menu from which
// the user gives this station its role.
#include <string_view>

namespace rookline::node {

class Station;

inline constexpr std::string_view kProductName = "Rookline";
inline constexpr std::string_view kVersion = "3.4";

// Runs the start-up in its order and then the main menu; ends only by
// EndProgram.
[[noreturn]] void StartProgram(Station& station);

void ShowTitleScreen(Station& station);
void SetUpProgram(Station& station);
[[noreturn]] void RunMainMenu(Station& station);

// The line speed for an answer of the baud-rate menu; 0 for an answer that
// names none.
int BaudForMenuAnswer(int answer);

}  // namespace rookline::node
