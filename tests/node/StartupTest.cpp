#include <gtest/gtest.h>

#include <fstream>

#include "comm/Configuration.h"
#include "node/Startup.h"
#include "support/HeadlessStation.h"

namespace rookline::node {
namespace {

using std::chrono::milliseconds;
using testing::HeadlessStation;

constexpr std::uint8_t kDown = 0x50, kUp = 0x48;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Downs(HeadlessStation& s, int count) {
  for (int i = 0; i < count; ++i) s.script.extended(kDown);
}

void Ups(HeadlessStation& s, int count) {
  for (int i = 0; i < count; ++i) s.script.extended(kUp);
}

// The title's four seconds pass before any key is read.
void PassTitle(HeadlessStation& s) {
  s.script.pause(milliseconds(4000));
}

// The main menu as it stands on the screen: items at column 25, rows 9-17.
void ExpectMainMenu(const HeadlessStation& s) {
  EXPECT_EQ(s.cells(2, 31, 47), "  Rookline Menu  ");
  const char* items[] = {"Quit", "Local Player (place call)", "Remote Player (receive call)",
                         "Update Configuration", "Temporarily Change Baud Rate"};
  for (int i = 0; i < 5; ++i) {
    const std::string item = items[i];
    EXPECT_EQ(s.cells(9 + 2 * i, 25, 24 + int(item.size())), item);
  }
  EXPECT_EQ(s.ch(22, 8), 0xDA);
  EXPECT_EQ(s.ch(56, 18), 0xD9);
}

TEST(Startup, FromAnEmptyDirectoryThroughTitleNoticeDialogAndPickersToQuit) {
  HeadlessStation s;
  const auto start = s.clock.now();
  std::string title;
  s.script.call([&] { title = s.screenText(); });
  s.script.pause(milliseconds(4000));
  s.script.pause(milliseconds(200));  // the notice's beep
  milliseconds noticeAt{};
  std::string notice;
  s.script.call([&] {
    noticeAt = std::chrono::duration_cast<milliseconds>(s.clock.now() - start);
    notice = s.rowText(2);
  });
  s.script.key(' ');          // dismisses the notice
  s.script.keys("\r\r\r\r");  // port, baud, method, prefix as shown
  Ups(s, 3);
  s.script.key(13);  // White, three up from the Yellow offered
  s.script.key(13);  // Green, as offered
  s.script.call([&] { ExpectMainMenu(s); });
  s.script.key(27);  // Esc in the main menu is Quit

  EXPECT_EQ(s.station.run(), 0);
  EXPECT_EQ(s.station.endMessage, "");
  EXPECT_TRUE(s.script.scriptDone());

  const std::string expectedTitle = std::string(35, ' ') + "Rookline\n\n\n\n\n ";
  EXPECT_EQ(title.substr(0, expectedTitle.size()), expectedTitle);
  EXPECT_NE(title.find("Version 3.4"), std::string::npos);
  EXPECT_EQ(noticeAt, milliseconds(4200)) << "the title stays four seconds, no key needed";
  EXPECT_EQ(notice, std::string(34, ' ') + "ATTENTION :");
  EXPECT_EQ(ReadFile(s.directory / "rookline.cfg"), "1\r\n2400\r\nT\r\n\r\n2\r\n15\r\n");
  EXPECT_EQ(s.screenText(), std::string(24, '\n')) << "Quit clears the screen";
  EXPECT_EQ(s.device.opens, 0) << "Quit leaves the serial port alone";
  // A new game was set up and the blank screen kept for the node loops.
  EXPECT_EQ(s.station.game.moveNumber, 1);
  EXPECT_EQ(s.station.blankScreen[1], 0x04);
  EXPECT_EQ(s.station.toolkit.messageWindow.title, "ROOKLINE Message Window");
}

// A key on the title shows the main menu at once; the key is spent on the
// title, so an Enter does not pick Quit.
TEST(Startup, AKeyOnTheTitleShowsTheMainMenuAtOnce) {
  for (const bool extended : {false, true}) {
    HeadlessStation s;
    std::ofstream(s.directory / "rookline.cfg", std::ios::binary)
        << "1\r\n2400\r\nT\r\n\r\n2\r\n14\r\n";
    const auto start = s.clock.now();
    s.script.pause(milliseconds(500));
    if (extended)
      s.script.extended(kDown);
    else
      s.script.key(13);
    milliseconds menuAt{};
    s.script.call([&] {
      menuAt = std::chrono::duration_cast<milliseconds>(s.clock.now() - start);
      ExpectMainMenu(s);
    });
    s.script.key(13);  // Quit
    EXPECT_EQ(s.station.run(), 0);
    EXPECT_TRUE(s.script.scriptDone());
    EXPECT_EQ(menuAt, milliseconds(500)) << extended;
  }
}

TEST(Startup, TemporaryBaudRateChangesTheRunNotTheFile) {
  HeadlessStation s;
  const std::string file = "2\r\n2400\r\nP\r\n9,\r\n2\r\n14\r\n";
  std::ofstream(s.directory / "rookline.cfg", std::ios::binary) << file;
  std::int16_t afterFirst = 0;
  PassTitle(s);
  Downs(s, 4);
  s.script.key(13);  // Temporarily Change Baud Rate
  Downs(s, 4);
  s.script.key(13);  // 9600
  s.script.call([&] {
    afterFirst = s.station.config.baud;
    ExpectMainMenu(s);
  });
  s.script.extended(0x48);  // Up from Quit wraps to the last item
  s.script.key(13);
  s.script.call([&] {  // the baud menu, shown again from its first picture
    EXPECT_EQ(s.cells(7, 32, 37), " Baud ");
    EXPECT_EQ(s.attr(32, 9), 0x70) << "the bar starts on the first item again";
  });
  s.script.key(27);  // Esc in the baud menu is 300
  s.script.key(27);
  EXPECT_EQ(s.station.run(), 0);
  EXPECT_EQ(afterFirst, 9600);
  EXPECT_EQ(s.station.config.baud, 300);
  EXPECT_EQ(s.station.config.port, 2);
  EXPECT_EQ(ReadFile(s.directory / "rookline.cfg"), file);
}

TEST(Startup, UpdateConfigurationRewritesTheFileAndReturnsToTheMenu) {
  HeadlessStation s;
  std::ofstream(s.directory / "rookline.cfg", std::ios::binary)
      << "1\r\n2400\r\nT\r\n\r\n2\r\n14\r\n";
  PassTitle(s);
  Downs(s, 3);
  s.script.key(13);  // Update Configuration
  s.script.keys("2\r1200\r\r\r");
  Ups(s, 3);
  s.script.key(13);  // White, three up from the Yellow in use
  s.script.key(13);  // Green, as it was
  s.script.call([&] { ExpectMainMenu(s); });
  s.script.key(13);  // Quit
  EXPECT_EQ(s.station.run(), 0);
  EXPECT_EQ(ReadFile(s.directory / "rookline.cfg"), "2\r\n1200\r\nT\r\n\r\n2\r\n15\r\n");
}

TEST(Startup, AConfigurationThatCannotBeWrittenEndsTheRunInAnOrderlyWay) {
  HeadlessStation s;
  std::filesystem::remove_all(s.directory);  // nowhere to write the file
  PassTitle(s);
  s.script.key(' ');
  s.script.keys("\r\r\r\r\r\r");
  const int code = s.station.run();
  EXPECT_EQ(code, comm::kConfigIoErrorExit);
  EXPECT_NE(s.station.endMessage.find("rookline.cfg"), std::string::npos);
  EXPECT_NE(s.station.endMessage.find("No such file or directory"), std::string::npos);
}

}  // namespace
}  // namespace rookline::node

namespace rookline::node {
namespace {

// --call and --answer: past the title and the menu straight into the role;
// without a configuration file on the start values, said in one line and
// nothing asked or written.
TEST(Startup, ARoleGivenAtTheStartSkipsTitleAndMenuAndNeedsNoConfiguration) {
  const std::string file = "1\r\n2400\r\nT\r\n9\r\n2\r\n14\r\n";
  struct Case {
    Station::StartRole role;
    bool withConfig;
    std::string sentAtLast;  // the last the line got before the Esc
    std::string startValuesLine;
  };
  const std::vector<Case> cases = {
      {Station::StartRole::LocalPlayer, false, "+++ATDT 555-1234\r",
       "No rookline.cfg here: the start values are in use ([conf], F2 change them)."},
      {Station::StartRole::LocalPlayer, true, "+++ATDT 9 555-1234\r", ""},
      {Station::StartRole::RemotePlayer, false, "+++ATS0=1\r",
       "No rookline.cfg here: the start values are in use (F2 changes the colours)."},
      {Station::StartRole::RemotePlayer, true, "+++ATS0=1\r", ""},
  };
  for (const Case& c : cases) {
    const bool local = c.role == Station::StartRole::LocalPlayer;
    SCOPED_TRACE(std::string(local ? "--call" : "--answer") + (c.withConfig ? " with" : " without") +
                 " rookline.cfg");
    HeadlessStation s;
    if (c.withConfig) std::ofstream(s.directory / "rookline.cfg", std::ios::binary) << file;
    s.station.startRole = c.role;
    if (local) s.station.callNumber = "5551234";
    std::string first;
    std::string sent;
    std::string messages;
    s.script.call([&] { first = s.screenText(); });
    s.script.pause(milliseconds(20000));
    // The modem's answer: ready, or the dial's echo and its result, whose
    // lines come after the station has set out (and must not push its
    // word on the start values out of the Message Window).
    if (local)
      s.script.line(c.sentAtLast.substr(3) + "\r\nBUSY\r\n");
    else
      s.script.line("ATS0=1\r\r\nOK\r\n");
    s.script.pause(milliseconds(1000));
    s.script.call([&] {
      sent = s.sent();
      for (int row = 2; row <= 8; ++row) messages += s.cells(row, 2, 78) + "\n";
    });
    s.script.key(27);
    if (!local) {  // the Remote asks first
      s.script.pause(milliseconds(1000));
      s.script.extended(0x4B);
      s.script.key(13);
    }
    EXPECT_EQ(s.station.run(), 0);
    EXPECT_TRUE(s.script.scriptDone());
    // The first thing on the screen is the modem's start, not the title.
    EXPECT_EQ(first.find("Version 3.4"), std::string::npos) << first;
    EXPECT_NE(first.find("Initializing modem"), std::string::npos) << first;
    EXPECT_NE(sent.find("ATZ\r"), std::string::npos) << sent;
    ASSERT_GE(sent.size(), c.sentAtLast.size());
    EXPECT_EQ(sent.substr(sent.size() - c.sentAtLast.size()), c.sentAtLast) << sent;
    EXPECT_EQ(s.station.line.call.dialNumber, local ? "555-1234" : "");
    if (c.startValuesLine.empty()) {
      EXPECT_EQ(messages.find("rookline.cfg"), std::string::npos) << messages;
      EXPECT_EQ(ReadFile(s.directory / "rookline.cfg"), file);
    } else {
      EXPECT_NE(messages.find(c.startValuesLine), std::string::npos) << messages;
      // A caller says it under the dial's result, where the modem's lines
      // cannot push it out of the window before it is read.
      if (local) {
        EXPECT_GT(messages.find(c.startValuesLine), messages.find("BUSY")) << messages;
      }
      EXPECT_FALSE(std::filesystem::exists(s.directory / "rookline.cfg"));
      EXPECT_EQ(s.station.config.baud, 2400);
      EXPECT_EQ(s.station.config.whiteColour, 14);
      EXPECT_EQ(s.station.config.blackColour, 2);
    }
  }
}

}  // namespace
}  // namespace rookline::node
