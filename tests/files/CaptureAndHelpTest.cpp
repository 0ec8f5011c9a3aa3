#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "files/FilesStation.h"
#include "files/Help.h"
#include "files/ScreenCapture.h"
#include "game/BoardDisplay.h"
#include "node/RemoteNode.h"
#include "support/ScriptedWaiter.h"
#include "tui/Windows.h"
#include "support/WrittenMoves.h"

namespace rookline::files {
namespace {

using namespace std::chrono_literals;
using test::FilesStation;

// The screen rows as a capture holds them: 80 bytes each, pawns as P.
std::vector<std::string> CaptureLines(const std::string& file) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at + 82 <= file.size(); at += 82) {
    EXPECT_EQ(file.substr(at + 80, 2), "\r\n");
    lines.push_back(file.substr(at, 80));
  }
  return lines;
}

std::string WithPawnsAsP(std::string row) {
  for (char& c : row)
    if (c == '\x06') c = 'P';
  return row;
}

TEST(CaptureScreen, TwoCapturesLeaveOneFileOfTheSecondScreen) {
  FilesStation s;
  s.station.line.echoText("first screen", comm::EchoTo::Screen);
  CaptureScreen(s.files());
  game::DrawBoard(s.context());  // pawns, knights and kings on the screen
  s.station.line.echoText("second", comm::EchoTo::Screen);
  s.sent();
  const auto before = s.video.bytes();
  std::vector<std::string> rows;
  for (int row = 1; row <= 25; ++row) rows.push_back(s.row(row));
  const int cursorRow = 1 + s.console.cursorRow();  // the Message Window starts on row 2
  CaptureScreen(s.files());

  EXPECT_EQ(s.listing(), std::vector<std::string>{"rookline.scr"});
  const std::string file = s.read("rookline.scr");
  ASSERT_EQ(file.size(), 2050u);
  const std::vector<std::string> lines = CaptureLines(file);
  ASSERT_EQ(lines.size(), 25u);
  for (int row = 1; row <= 25; ++row) {
    if (row == cursorRow) continue;
    EXPECT_EQ(lines[std::size_t(row - 1)], WithPawnsAsP(rows[std::size_t(row - 1)])) << row;
  }
  EXPECT_EQ(file.find('\x06'), std::string::npos);
  const auto rowWith = [&](char glyph) {
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].find(glyph) != std::string::npos) return i;
    return rows.size();
  };
  const std::size_t pawns = rowWith('\x06'), rooks = rowWith('\xE3');
  ASSERT_LT(pawns, rows.size()) << "pawns on the screen";
  ASSERT_LT(rooks, rows.size());
  EXPECT_EQ(std::count(lines[pawns].begin(), lines[pawns].end(), 'P'), 8) << lines[pawns];
  EXPECT_EQ(std::count(lines[rooks].begin(), lines[rooks].end(), '?'), 2) << "knights stay '?'";
  EXPECT_EQ(std::count(lines[rooks].begin(), lines[rooks].end(), '+'), 1) << "the king stays '+'";
  // The message is captured where it landed: at the cursor, after "second".
  EXPECT_NE(lines[std::size_t(cursorRow - 1)].find("secondSaving this screen to rookline.scr"),
            std::string::npos)
      << lines[std::size_t(cursorRow - 1)];
  EXPECT_EQ(s.video.bytes(), before) << "the message is gone again";
  EXPECT_EQ(s.sent(), "") << "nothing of it reaches the other station";
}

// A chat can put any byte on the Local's screen, an escape sequence among
// them (OSC 52 sets a clipboard, ESC c resets the terminal); the capture
// must not act when someone later shows it raw. Its size and layout stay.
TEST(CaptureScreen, BytesThatWouldActOnATerminalAreWrittenAsDots) {
  FilesStation s;
  tui::FullScreenWindow(s.console);
  for (int byte = 0; byte < 256; ++byte)
    s.video.put(1 + byte % 64, 10 + byte / 64, std::uint8_t(byte), 0x07);
  CaptureScreen(s.files());
  const std::string file = s.read("rookline.scr");
  ASSERT_EQ(file.size(), 2050u);
  const std::vector<std::string> lines = CaptureLines(file);
  ASSERT_EQ(lines.size(), 25u);
  const std::string acting = std::string("\x00\x01\x02\x03\x04\x05\x07\x08\x09\x0A\x0B\x0C\x0D\x0E", 14) +
                             "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F"
                             "\x7F\x90\x98\x9B\x9C\x9D\x9E\x9F";
  for (int byte = 0; byte < 256; ++byte) {
    const char written = lines[std::size_t(9 + byte / 64)][std::size_t(byte % 64)];
    const bool acts = acting.find(char(byte)) != std::string::npos;
    const char expected = byte == 6 ? 'P' : acts ? '.' : char(byte);
    EXPECT_EQ(written, expected) << "byte " << byte;
  }
  // Beyond the line ends, nothing a terminal acts on is left.
  for (const auto& line : lines)
    EXPECT_EQ(line.find_first_of(acting), std::string::npos) << line;
}

TEST(CaptureScreen, AFileThatCannotBeWrittenIsReported) {
  FilesStation s;
  std::filesystem::create_directory(s.directory / "rookline.scr");
  const auto before = s.video.bytes();
  s.station.toolkit.messageWindow.cursorX = 1;
  s.console.moveCursor(4, 3);
  std::string box;
  s.snapshot(box);
  s.script.key(' ');
  CaptureScreen(s.files());
  EXPECT_NE(box.find("Screen not saved to rookline.scr : "), std::string::npos) << box;
  EXPECT_TRUE(std::filesystem::is_directory(s.directory / "rookline.scr"));
  EXPECT_EQ(s.listing(), std::vector<std::string>{"rookline.scr"});
  EXPECT_EQ(s.video.bytes(), before);
  EXPECT_EQ(s.console.outputWindowCorners().y2, 8) << "back in the Message Window";
  EXPECT_EQ(s.console.cursorColumn(), 4);
  EXPECT_EQ(s.console.cursorRow(), 3);
}

// The help file this repository ships, found beside the sources.
std::filesystem::path ShippedHelpFile() {
  if (const char* source = std::getenv("ROOKLINE_SOURCE_DIR"))
    return std::filesystem::path(source) / "rookline.hlp";
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "rookline.hlp";
}

std::vector<std::string> FileLines(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(HelpFile, TheShippedFileCoversTheCommandsAndKeysAndFitsTheBoardWindow) {
  const std::vector<std::string> lines = FileLines(ShippedHelpFile());
  ASSERT_FALSE(lines.empty()) << ShippedHelpFile();
  // Every line ends with a line end, so the last row must stay free or the
  // window scrolls its first line away; a line as wide as the window wraps.
  const tui::WindowRecord& window = FilesStation().station.toolkit.boardWindow;
  const std::size_t rows = std::size_t(window.y2 - window.y1 + 1);
  const std::size_t columns = std::size_t(window.x2 - window.x1 + 1);
  EXPECT_LE(lines.size(), rows - 1) << "longer than the Board Window";
  std::string all;
  for (const auto& line : lines) {
    EXPECT_LE(line.size(), columns - 1) << "wider than the Board Window: " << line;
    for (const char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "plain ASCII: " << line;
    all += line + "\n";
  }
  for (const char* keyword : {"[save]", "[load]", "[list]", "[back]", "[flip]", "[show]", "[size]",
                              "[over]", "[time]", "[disk]", "[dial]", "[conf]", "[quit]", "[help]",
                              "F2",     "F3",     "Esc",    "[e2e4 ", "[e1g1 ", "[e8c8"})
    EXPECT_NE(all.find(keyword), std::string::npos) << keyword;
  // Moves are written as they are typed: the ']' follows by itself.
  EXPECT_FALSE(testing::WritesABracketedMove(all)) << all;
  // The stations and the screen copy by the names the menu and the disk use.
  for (const char* name : {"Local Player", "rookline.scr"})
    EXPECT_NE(all.find(name), std::string::npos) << name;
  for (const char* stale : {"Node", "ROOKLINE.SCR"})
    EXPECT_EQ(all.find(stale), std::string::npos) << stale;
}

// A second station running the Remote Node terminal, shown what the Local
// Node sent.
struct Terminal : testing::HeadlessStation {
  explicit Terminal(const std::string& bytes) {
    station.blankScreen = video.bytes();
    script.pause(5s);  // its modem start-up
    script.line(bytes);
    try {
      node::RunRemoteNode(station);
    } catch (const testing::ScriptExhausted&) {
      // idle again, waiting for input
    }
  }
  std::string board(int row) const { return trimmed(cells(10 + row, 2, 78)); }
  std::string message(int row) const { return trimmed(cells(1 + row, 2, 78)); }
  static std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
};

TEST(ShowHelpFile, TheShippedFileWholeInBothBoardWindowsAndFramedOnTheLine) {
  FilesStation s;
  std::filesystem::copy_file(ShippedHelpFile(), s.directory / "rookline.hlp");
  const std::vector<std::string> lines = FileLines(ShippedHelpFile());
  game::DrawBoard(s.context());
  s.sent();
  ShowHelpFile(s.files());

  std::string expected = "\x18\x9D";
  for (const auto& line : lines) expected += line + "\r";
  expected += "\x18";
  const std::string sent = s.sent();
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(s.console.outputWindowCorners().y1, 2) << "the Message Window is selected again";

  // Nothing scrolls away: the first line on the window's first row, every
  // line on its own row, on both stations, and the rest of the window empty.
  Terminal other(sent);
  for (int row = 1; row <= 14; ++row) {
    const std::string line =
        std::size_t(row) <= lines.size() ? Terminal::trimmed(lines[std::size_t(row - 1)]) : "";
    EXPECT_EQ(Terminal::trimmed(s.cells(10 + row, 2, 78)), line) << "row " << row;
    EXPECT_EQ(other.board(row), line) << "row " << row << " at the other station";
  }
}

TEST(ShowHelpFile, WithoutAFileHereTheInstalledCopyIsShown) {
  FilesStation s;
  const std::filesystem::path installed = s.directory / "installed";
  std::filesystem::create_directory(installed);
  std::ofstream(installed / "rookline.hlp", std::ios::binary) << "installed help\n";
  s.station.machine.helpFileFolder = installed;

  ShowHelpFile(s.files());
  EXPECT_EQ(s.sent(), "\x18\x9Dinstalled help\r\x18");
  EXPECT_EQ(Terminal::trimmed(s.cells(11, 2, 78)), "installed help");

  // A copy in the station's folder comes first.
  s.write("rookline.hlp", "the folder's own\n");
  ShowHelpFile(s.files());
  EXPECT_EQ(s.sent(), "\x18\x9Dthe folder's own\r\x18");
}

TEST(ShowHelpFile, LinesAreCutAtEightyAndAnEmptyFileGivesOneLine) {
  struct Case {
    std::string file;
    std::string sent;
  } cases[] = {
      {"one\r\n" + std::string(100, 'x') + "\nthree", "one\r" + std::string(80, 'x') + "\rthree\r"},
      {"", "\r"},
      {"\r\n\r\n", "\r\r"},
      // A frame code would end the other station's frame early; colour
      // codes colour the text, as the file's author meant.
      {"a\x18" "b\x9E" "c\x9D", "a.b\x9E" "c\x9D\r"},
  };
  for (const Case& c : cases) {
    FilesStation s;
    s.write("rookline.hlp", c.file);
    ShowHelpFile(s.files());
    EXPECT_EQ(s.sent(), "\x18\x9D" + c.sent + "\x18") << c.file;
  }
  FilesStation s;
  s.write("rookline.hlp", "one\r\ntwo\r\nthree\r\n");
  ShowHelpFile(s.files());
  EXPECT_EQ(Terminal::trimmed(s.cells(11, 2, 78)), "one");
  EXPECT_EQ(Terminal::trimmed(s.cells(13, 2, 78)), "three");
  EXPECT_EQ(Terminal(s.sent()).board(2), "two");
}

// A help file longer than the Board Window, 100 MB of it: only what the
// window holds is sent, from the file's start, and both windows show it
// without scrolling; a line as wide as the window takes two rows.
TEST(ShowHelpFile, ALongFileSendsOnlyWhatTheWindowHolds) {
  struct Case {
    std::string lineText;
    std::size_t linesShown;
  } cases[] = {{"a help line", 13}, {std::string(80, 'w'), 6}};
  for (const Case& c : cases) {
    FilesStation s;
    std::string head;
    for (int i = 1; i <= 40; ++i) head += std::to_string(i) + " " + c.lineText + "\n";
    s.write("rookline.hlp", head);
    std::filesystem::resize_file(s.directory / "rookline.hlp", 100'000'000);  // sparse
    ShowHelpFile(s.files());
    std::string expected = "\x18\x9D";
    std::vector<std::string> shown;
    for (std::size_t i = 1; i <= c.linesShown; ++i) {
      shown.push_back((std::to_string(i) + " " + c.lineText).substr(0, 80));
      expected += shown.back() + "\r";
    }
    expected += "\x18";
    const std::string sent = s.sent();
    EXPECT_EQ(sent, expected) << c.lineText;
    Terminal other(sent);
    int row = 1;
    for (const std::string& line : shown) {
      const std::string first = line.substr(0, 77);
      EXPECT_EQ(Terminal::trimmed(s.cells(10 + row, 2, 78)), first) << row;
      EXPECT_EQ(other.board(row), first) << row << " at the other station";
      row += line.size() >= 77 ? 2 : 1;
    }
    EXPECT_LE(row, 14) << "nothing scrolled away";
    EXPECT_EQ(other.board(1).substr(0, 2), "1 ") << "the first line is still on the first row";
  }
}

TEST(ShowHelpFile, WithoutTheFileBothStationsAreTold) {
  FilesStation s;
  const auto board = s.cells(12, 1, 80);
  ShowHelpFile(s.files());
  const std::string sent = s.sent();
  EXPECT_EQ(sent,
            " \r\x9E"
            "The help file rookline.hlp is not in place.\x9D\r \r");
  EXPECT_TRUE(s.says("The help file rookline.hlp is not in place."));
  EXPECT_EQ(s.cells(12, 1, 80), board) << "the Board Window is not touched";
  const std::uint8_t white = std::uint8_t(s.station.config.whiteColour);
  int found = 0;
  for (int row = 2; row <= 8; ++row)
    if (s.rowText(row).find("The help") != std::string::npos) {
      found = row;
      EXPECT_EQ(s.attr(3, row) & 0x0F, white) << "in the white-piece colour";
    }
  EXPECT_GT(found, 0);

  Terminal other(sent);
  std::string shown;
  for (int row = 1; row <= 7; ++row) shown += other.message(row) + "\n";
  EXPECT_NE(shown.find("The help file rookline.hlp is not in place."), std::string::npos) << shown;
}

TEST(ShowHelpFile, WithoutTheInstalledCopyEitherBothStationsAreToldWhereItBelongs) {
  const std::string folder = "/nonexistent/share/games/rookline";
  FilesStation s;
  s.station.machine.helpFileFolder = folder;
  ShowHelpFile(s.files());
  const std::string sent = s.sent();
  EXPECT_EQ(sent,
            " \r\x9E"
            "The help file rookline.hlp is not in place, in the Local Player's folder\x9D\r"
            "\x9Eor in /nonexistent/share/games/rookline.\x9D\r \r");
  EXPECT_TRUE(s.says("or in " + folder + "."));
  Terminal other(sent);
  std::string shown;
  for (int row = 1; row <= 7; ++row) shown += other.message(row) + "\n";
  EXPECT_NE(shown.find("not in place, in the Local Player's folder\nor in " + folder + "."),
            std::string::npos)
      << shown;
}

TEST(ShowHelpFile, AFolderTooLongForTheMessageWindowIsCutAndTheColourEnds) {
  FilesStation s;
  s.station.machine.helpFileFolder = "/" + std::string(120, 'f');
  ShowHelpFile(s.files());
  const std::string expected = "\x9Eor in /" + std::string(76 - 7, 'f') + "\x9D\r \r";
  const std::string sent = s.sent();
  ASSERT_GE(sent.size(), expected.size());
  EXPECT_EQ(sent.substr(sent.size() - expected.size()), expected);
}

}  // namespace
}  // namespace rookline::files
