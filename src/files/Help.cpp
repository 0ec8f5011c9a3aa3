#include "files/Help.h"

#include <algorithm>
#include <string>

#include "comm/LineOutput.h"
#include "platform/system/FileServices.h"
#include "files/FilesContext.h"
#include "tui/Windows.h"

namespace rookline::files {

void ShowHelpFile(FilesContext& context) {
  auto& toolkit = context.game.toolkit;
  auto& console = toolkit.console;
  auto& line = context.game.line;

  platform::TextReader reader;
  if (!reader.Open(context.directory, kHelpFileName)) {
    line.EchoLine(" ", comm::EchoTo::ScreenAndCall);
    line.EchoLine(comm::WhiteColourText + "The help file rookline.hlp is not in place." +
                      comm::BlackColourText,
                  comm::EchoTo::ScreenAndCall);
    line.EchoLine(" ", comm::EchoTo::ScreenAndCall);
    return;
  }
  tui::StoreCursor(console, toolkit.MessageWindow);
  tui::SelectWindow(console, toolkit.BoardWindow);
  console.ClearWindow();
  context.game.boardShown = false;
  line.EchoText(comm::BoardFrameText,
                comm::EchoTo::Call);  // the other station opens its Board Window
  line.EchoText(comm::BlackColourText, comm::EchoTo::ScreenAndCall);
  // An empty file still shows one empty line. A read error ends the text
  // where it happened; the frame is closed all the same.
  do {
    std::string text = reader.ReadTextLine(80);
    // A frame code in the file would end the other station's frame early;
    // the colour codes act as colour codes, as the file's author meant.
    std::replace(text.begin(), text.end(), char(comm::BoardFrameCode), '.');
    line.EchoLine(text, comm::EchoTo::ScreenAndCall);
  } while (!reader.Failed() && !reader.AtEndOfFile());
  reader.Close();
  tui::SelectWindow(console, toolkit.MessageWindow);
  line.EchoText(comm::BoardFrameText, comm::EchoTo::Call);
}

}  // namespace rookline::files
