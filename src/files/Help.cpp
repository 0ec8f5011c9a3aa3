#include "files/Help.h"

#include <string>

#include "comm/LineOutput.h"
#include "files/FileServices.h"
#include "files/FilesContext.h"
#include "tui/Windows.h"

namespace rookline::files {

void ShowHelpFile(FilesContext& context) {
  auto& toolkit = context.game.toolkit;
  auto& console = toolkit.console;
  auto& line = context.game.line;
  const bool online = line.Online;
  const std::string white(1, char(comm::WhiteColourCode));
  const std::string black(1, char(comm::BlackColourCode));
  const std::string frame(1, char(comm::BoardFrameCode));

  TextReader reader;
  if (!reader.Open(context.directory, kHelpFileName)) {
    line.EchoLine(" ", true, online);
    line.EchoLine(white + "The help file rookline.hlp is not in place." + black, true, online);
    line.EchoLine(" ", true, online);
    return;
  }
  tui::StoreCursor(console, toolkit.MessageWindow);
  tui::SelectWindow(console, toolkit.BoardWindow);
  console.ClearWindow();
  context.game.BoardShown = false;
  line.EchoText(frame, false, online);  // the other station opens its Board Window
  line.EchoText(black, true, online);
  // An empty file still shows one empty line. A read error ends the text
  // where it happened; the frame is closed all the same.
  do {
    line.EchoLine(reader.ReadTextLine(80), true, online);
  } while (!reader.Failed() && !reader.AtEndOfFile());
  reader.Close();
  tui::SelectWindow(console, toolkit.MessageWindow);
  line.EchoText(frame, false, online);
}

}  // namespace rookline::files
