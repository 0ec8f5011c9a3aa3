#include "files/Help.h"

#include <algorithm>
#include <string>

#include "comm/LineOutput.h"
#include "platform/system/FileServices.h"
#include "files/FilesContext.h"
#include "tui/Windows.h"

namespace rookline::files {
namespace {

// The help file in the station's directory, or else the installed copy.
bool OpenHelpFile(platform::TextReader& reader, const FilesContext& context) {
  if (reader.open(context.directory, kHelpFileName)) return true;
  return !context.helpFileFolder.empty() && reader.open(context.helpFileFolder, kHelpFileName);
}

}  // namespace

void ShowHelpFile(FilesContext& context) {
  auto& toolkit = context.game.toolkit;
  auto& console = toolkit.console;
  auto& line = context.game.line;

  platform::TextReader reader;
  if (!OpenHelpFile(reader, context)) {
    line.echoLine(" ", comm::EchoTo::ScreenAndCall);
    if (context.helpFileFolder.empty()) {
      line.echoLine(comm::WhiteColourText + "The help file rookline.hlp is not in place." +
                        comm::BlackColourText,
                    comm::EchoTo::ScreenAndCall);
    } else {
      // Where it is looked for, which is where a copy belongs.
      line.echoLine(comm::WhiteColourText +
                        "The help file rookline.hlp is not in place, in the Local Player's folder" +
                        comm::BlackColourText,
                    comm::EchoTo::ScreenAndCall);
      // Cut to one row of the Message Window, so the colour code after it
      // is sent too.
      std::string where = "or in " + context.helpFileFolder.string() + ".";
      where.resize(std::min<std::size_t>(
          where.size(), std::size_t(toolkit.messageWindow.x2 - toolkit.messageWindow.x1)));
      line.echoLine(comm::WhiteColourText + where + comm::BlackColourText,
                    comm::EchoTo::ScreenAndCall);
    }
    line.echoLine(" ", comm::EchoTo::ScreenAndCall);
    return;
  }
  tui::StoreCursor(console, toolkit.messageWindow);
  tui::SelectWindow(console, toolkit.boardWindow);
  console.clearWindow();
  context.game.boardShown = false;
  line.echoText(comm::BoardFrameText,
                comm::EchoTo::Call);  // the other station opens its Board Window
  line.echoText(comm::BlackColourText, comm::EchoTo::ScreenAndCall);
  // An empty file still shows one empty line. A read error ends the text
  // where it happened; the frame is closed all the same. Only what the
  // window holds is read and sent, however long the file: the other station
  // can ask for help too, and the line is no place for a file of any size.
  // Every line ends with a line end, so the last row stays free; a line as
  // wide as the window wraps onto the next row.
  const tui::WindowRecord& window = toolkit.boardWindow;
  const std::size_t columns = std::size_t(window.x2 - window.x1 + 1);
  std::size_t rowsLeft = std::size_t(window.y2 - window.y1);
  do {
    std::string text = reader.readTextLine(80);
    const std::size_t rows = text.size() / columns + 1;
    if (rows > rowsLeft) break;
    rowsLeft -= rows;
    // A frame code in the file would end the other station's frame early;
    // the colour codes act as colour codes, as the file's author meant.
    std::replace(text.begin(), text.end(), char(comm::BoardFrameCode), '.');
    line.echoLine(text, comm::EchoTo::ScreenAndCall);
  } while (!reader.failed() && !reader.atEndOfFile() && rowsLeft > 0);
  reader.close();
  tui::SelectWindow(console, toolkit.messageWindow);
  line.echoText(comm::BoardFrameText, comm::EchoTo::Call);
}

}  // namespace rookline::files
