#include "files/ScreenCapture.h"

#include "files/FileServices.h"
#include "files/FilesContext.h"
#include "game/GameState.h"
#include "tui/Prompts.h"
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

void CaptureScreen(FilesContext& context) {
  auto& toolkit = context.game.toolkit;
  auto& console = toolkit.console;
  tui::StoreCursor(console, toolkit.MessageWindow);
  tui::SaveScreen(console, toolkit.ScreenBuffer);
  // Row 8 lies below the Message Window's seven rows, so the text lands at
  // the cursor; the capture shows it where it landed.
  tui::CentreLine(console, 8, "Saving this screen to ROOKLINE.SCR");
  std::error_code error;
  if (!ReplaceFile(context.directory, kCaptureFileName, CaptureText(console), error)) {
    tui::FullScreenWindow(console);
    tui::StrikeAnyKey(toolkit,
                      "Screen not saved to ROOKLINE.SCR : " + error.message().substr(0, 34));
    tui::RestoreScreen(console, toolkit.ScreenBuffer);
    tui::SelectWindow(console, toolkit.MessageWindow);
    return;
  }
  tui::RestoreScreen(console, toolkit.ScreenBuffer);
}

}  // namespace rookline::files
