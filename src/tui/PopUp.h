#pragma once
// One pop-up's scope. Opening it notes the screen, the cursor, the text
// attribute and the output window; when the scope ends all four come back,
// so the text a pop-up interrupted goes on where it stood, in its own
// colour. Each scope keeps its own image of the screen, so pop-ups nest:
// Verify and StrikeAnyKey open over other pop-ups, the modem-not-ready
// screen over anything. A run that ends from inside a pop-up (EndProgram
// thrown through it) leaves the screen as the pop-up last drew it.
#include <cstdint>

#include "tui/Console.h"
#include "tui/Windows.h"

namespace rookline::tui {

class PopUp {
 public:
  // What comes back when the pop-up ends. Everything, as a rule; the two
  // small prompts leave their caller the cursor and colour their box left
  // (Verify puts back the window and so homes the cursor in it).
  enum class Restores { Everything, ScreenAndWindow, ScreenOnly };

  explicit PopUp(Console& console, Restores restores = Restores::Everything);
  ~PopUp();
  PopUp(const PopUp&) = delete;
  PopUp& operator=(const PopUp&) = delete;

  // Puts everything back now; the end of the scope then changes nothing.
  void close();

 private:
  Console& console_;
  Restores restores_;
  ScreenImage screen_;
  WindowCorners window_;
  int cursorX_;
  int cursorY_;
  std::uint8_t attribute_;
  int exceptionsAtOpen_;
  bool open_ = true;
};

}  // namespace rookline::tui
