#pragma once
// Menus over one record: a full-screen menu under a form heading and a framed
// pop-up at a given place. A menu is drawn once; later showings restore the
// screen captured at its first showing.
#include <cstdint>
#include <string>
#include <string_view>

#include "tui/Toolkit.h"

namespace rookline::tui {

struct MenuRecord {
  std::string title;   // at most 80 characters
  std::string items;   // item texts separated by '/'
  std::int16_t column = 1;
  std::int16_t row = 1;
  std::int16_t initialChoice = 1;
  std::string helpTopic;
  ScreenImage screen{};
  bool drawn = false;
};

void DefineMenu(MenuRecord& menu, std::string_view title, std::string_view items, int column,
                int row, int initialChoice, std::string_view helpTopic);
int PopUpMenu(Toolkit& toolkit, MenuRecord& menu);
int FullScreenMenu(Toolkit& toolkit, MenuRecord& menu);

// Shows help on a topic in the given box. No help file is ever named for
// topics, so it returns at once without drawing.
void ShowTopicHelp(Toolkit& toolkit, std::string_view topic, int x1, int y1, int x2, int y2);

}  // namespace rookline::tui
