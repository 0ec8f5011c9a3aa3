#include "files/ScreenCapture.h"

#include "game/GameState.h"
#include "tui/Windows.h"

namespace rookline::files {

std::string CaptureText(const tui::Console& console) {
  std::string text;
  text.reserve(kCaptureSize);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const std::uint8_t ch = tui::ReadScreenChar(console, row, column);
      text.push_back(char(ch == game::PawnGlyph ? 'P' : ch));
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace rookline::files
