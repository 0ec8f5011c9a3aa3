#pragma once
// The text user interface toolkit's state for one station: the console, the
// key that ended the last prompt, the clock last drawn in a form heading,
// the texts set once at start-up, and the station's two windows.
#include <cstdint>
#include <string>

#include "tui/Console.h"
#include "tui/Text.h"
#include "tui/Windows.h"

namespace rookline::tui {

struct HeadingClock {
  int hour = 0, minute = 0, second = 0;
};

struct Toolkit {
  explicit Toolkit(Console& console)
      : console(console),
        dateText(BuildDateText(console.todayDate())),
        banner(MakeBanner()) {}

  Console& console;
  std::uint8_t lastKey = 0;    // the key that ended the last prompt
  HeadingClock clock;
  std::string dateText;        // today's date, MM/DD/YY, taken once at start-up
  std::string banner;
  std::string helpFileName;    // topic help file: none is ever named

  // The station's two windows: where the game is drawn and where both
  // players type. Defined at start-up, used by every pop-up's protocol.
  WindowRecord boardWindow;
  WindowRecord messageWindow;
};

}  // namespace rookline::tui
