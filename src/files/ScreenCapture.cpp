#include "files/ScreenCapture.h"

#include <string>

#include "platform/system/FileServices.h"
#include "files/FilesContext.h"
#include "game/GameState.h"
#include "tui/PopUp.h"
#include "tui/Prompts.h"
#include "tui/Windows.h"

namespace rookline::files {

namespace {

// Bytes a terminal would act on if the file were shown raw (cat, less -r):
// the C0 controls (ESC starts a sequence; BEL, CAN and SUB end one; SO
// switches the character set; ENQ asks for an answer; CR, LF and BS move
// the text about), DEL, and the C1 codes that open or close a sequence on
// an 8-bit terminal, or on a UTF-8 one when a byte before them makes the
// pair a C1 code point (DCS, SOS, CSI, ST, OSC, PM, APC). The queen's glyph
// 0x0F (SI) stays: it only selects the normal character set.
bool ActsOnATerminal(std::uint8_t ch) {
  if (ch < 0x20) return ch != game::QueenGlyph;
  return ch == 0x7F || ch == 0x90 || ch == 0x98 || (ch >= 0x9B && ch <= 0x9F);
}

}  // namespace

std::string CaptureText(const tui::Console& console) {
  std::string text;
  text.reserve(kCaptureSize);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const std::uint8_t ch = tui::ReadScreenChar(console, column, row);
      if (ch == game::PawnGlyph)
        text.push_back('P');
      else
        text.push_back(ActsOnATerminal(ch) ? kCaptureStandIn : char(ch));
    }
    text += "\r\n";
  }
  return text;
}

void CaptureScreen(FilesContext& context) {
  auto& toolkit = context.game.toolkit;
  auto& console = toolkit.console;
  tui::PopUp popUp(console);
  // Row 8 lies below the Message Window's seven rows, so the text lands at
  // the cursor; the capture shows it where it landed. The messages name the
  // file as it is written: file names here are case-sensitive.
  const std::string fileName(kCaptureFileName);
  tui::CentreLine(console, 8, "Saving this screen to " + fileName);
  std::error_code error;
  if (!platform::ReplaceFile(context.directory, kCaptureFileName, CaptureText(console), error)) {
    tui::FullScreenWindow(console);
    tui::StrikeAnyKey(toolkit,
                      "Screen not saved to " + fileName + " : " + error.message().substr(0, 34));
    return;
  }
}

}  // namespace rookline::files
