#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "comm/ModemControl.h"
#include "files/Alarm.h"
#include "game/NewGame.h"
#include "node/LocalNode.h"
#include "platform/system/EndProgram.h"
#include "support/HeadlessStation.h"
#include "tui/Windows.h"

namespace rookline::node {
namespace {

using namespace std::chrono_literals;
using testing::HeadlessStation;

const std::string C1 = "\x9E", C0 = "\x9D", CR = "\r";
constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kF2 = 0x3C, kF3 = 0x3D, kLeft = 0x4B, kDown = 0x50, kUp = 0x48;

std::string AnnouncementOf(std::string_view text) {
  const std::string rule(74, '-');
  return " " + CR + "\x07" + C0 + rule + C1 + CR + "  " + std::string(text) + CR + C0 + rule + CR;
}

// A station as start-up leaves it (a new game, the blank screen kept for the
// node loops) whose script first lets the modem start-up's pauses pass and
// then forgets what the start-up sent, so that the steps a test adds arrive
// one by one at the loop's idle waits.
struct LocalLoop : HeadlessStation {
  LocalLoop() {
    game::NewGame(context());
    station.console.setTextColour(4);
    station.console.clearWindow();
    tui::SaveScreen(station.console, station.blankScreen);
    script.pause(10s);
    script.call([this] { sent(); });
  }
  // A call is up from the start: the loop begins online.
  void online() { station.line.call.connected(); }
  // Runs the loop until the program ends; returns the exit code.
  int run() {
    try {
      RunLocalNode(station);
    } catch (const EndProgram& end) {
      return end.exitCode;
    }
  }
  // The Message Window's rows (screen rows 2-8), trailing blanks removed.
  std::string message(int row) const {
    std::string text = cells(row + 1, 2, 78);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  // Keeps the Message Window's seven rows when the script reaches this step.
  void snapshot(std::vector<std::string>& rows) {
    script.call([this, &rows] {
      rows.clear();
      for (int row = 1; row <= 7; ++row) rows.push_back(message(row));
    });
  }
};

// A call to the robot turns the referee on as it comes up, unless the
// player turned it off; a call to anyone else leaves it as it was.
TEST(LocalNode, ACallToTheRobotTurnsTheRefereeOnUnlessItWasTurnedOff) {
  struct Case {
    const char* number;
    bool robotTurnsItOn;  // ROOKLINE_REFEREE is not "off"
    bool on;
  } cases[] = {{"robot", true, true},   {"ROBOT-W 5", true, true}, {"robot", false, false},
               {"5551234", true, false}, {"robots.lan", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    LocalLoop s;
    s.station.callNumber = c.number;
    s.station.robotCallTurnsRefereeOn = c.robotTurnsItOn;
    std::string screen;
    s.script.line("\r\nCONNECT 2400\r\n");
    s.script.pause(1s);
    s.script.call([&] { screen = s.screenText(); });
    s.script.key(kEsc);
    EXPECT_EQ(s.run(), 0);
    EXPECT_EQ(s.station.line.call.dialNumber, comm::DashedDialNumber(c.number));
    EXPECT_EQ(s.station.refereeOn, c.on);
    EXPECT_EQ(screen.find("The referee is on") != std::string::npos, c.on) << screen;
  }
}

TEST(LocalNode, StartsWithTheBoardDrawnAndEndsOnEscWithoutASaveFile) {
  LocalLoop s;
  std::vector<std::string> rows;
  std::string board;
  s.script.call([&] { board = s.screenText(); });
  s.script.key(kEsc);
  EXPECT_EQ(s.run(), 0);
  EXPECT_NE(board.find("ROOKLINE Board Window"), std::string::npos);
  EXPECT_NE(board.find("ROOKLINE Message Window"), std::string::npos);
  EXPECT_NE(board.find("Move : #1"), std::string::npos);
  // No question: the modem is hung up and the port closed at once.
  EXPECT_TRUE(s.script.scriptDone());
  EXPECT_NE(s.sent().find("ATZ\r"), std::string::npos);
  EXPECT_FALSE(s.device.isOpen);
}

TEST(LocalNode, ABracketCollectsFourKeysWithBackspaceAndRunsThem) {
  LocalLoop s;
  std::vector<std::string> rows;
  s.script.keys("[a\bbcde");
  s.snapshot(rows);
  s.script.key(kEsc);
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.station.lastCommand, "BCDE");
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0], "[bcde]");
  EXPECT_EQ(rows[3], "  Those are not valid board coordinates.");
}

// A move's new board leaves for the other station before the game is
// written to its recovery file, so the other player does not wait for the
// disk's flushes; the file holds the move before anything more is taken in.
TEST(LocalNode, AMovesBoardLeavesBeforeTheGameIsKeptOnDisk) {
  LocalLoop s;
  s.online();
  s.device.sendsWhenServiced = true;  // as the built-in modem sends
  const auto onDisk = [&] {
    std::ifstream in(s.directory / "RECOVER.RL", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::string board, onDiskAsTheBoardLeft = "not sent", afterFirst, afterSecond;
  s.device.onSend = [&](const std::string& bytes) {
    if (bytes.find("E7E5") == std::string::npos) return;
    board = bytes;
    onDiskAsTheBoardLeft = onDisk();
  };
  s.script.keys("[e2e4]");
  s.script.keys("Ada\rBen\r");
  s.script.call([&] { afterFirst = onDisk(); });
  s.script.keys("[e7e5]");
  s.script.call([&] { afterSecond = onDisk(); });
  s.script.key(kEsc);
  s.script.extended(kLeft);  // abandon the unsaved game: Yes
  s.script.key('\r');
  EXPECT_EQ(s.run(), 0);
  EXPECT_TRUE(s.script.scriptDone());
  ASSERT_NE(board.find("Last Move"), std::string::npos) << "the board after e7e5 went out";
  ASSERT_FALSE(afterFirst.empty()) << "the first move was kept";
  EXPECT_TRUE(onDiskAsTheBoardLeft == afterFirst) << "the board left before the disk was written";
  EXPECT_FALSE(afterSecond == afterFirst) << "then the second move was kept";
}

// The bracket closes by itself. One the player types anyway as the very
// next key is dropped: not chat, not the first letter of a name the move
// asks for. Anywhere else a ']' is text as before.
TEST(LocalNode, AClosingBracketTypedAfterACommandIsDropped) {
  LocalLoop s;
  s.online();
  std::vector<std::string> rows;
  std::string out;
  s.script.keys("[e2e4]");
  s.script.keys("Ada\rBen\r");  // the players' names
  s.script.keys("[show]x]");
  s.snapshot(rows);
  s.script.call([&] { out = s.sent(); });
  s.script.keys("[sho");
  s.script.key('\b');
  s.script.keys("ow]");
  s.script.key(kEsc);
  s.script.extended(kLeft);  // abandon the unsaved game: Yes
  s.script.key('\r');
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.game().whiteName, "Ada");
  EXPECT_EQ(s.game().blackName, "Ben");
  EXPECT_NE(std::find(rows.begin(), rows.end(), "x]"), rows.end()) << ::testing::PrintToString(rows);
  EXPECT_EQ(out.find("]]"), std::string::npos) << "no typed ']' goes out after the command's own";
  EXPECT_NE(out.find("x]"), std::string::npos) << "a ']' later in the chat is text";
  EXPECT_EQ(s.station.lastCommand, "SHOW") << "Backspace counts as in the command";
  EXPECT_TRUE(s.script.scriptDone());
}

TEST(LocalNode, HeloIsAnsweredOnBothStationsInTheirColours) {
  LocalLoop s;
  s.online();
  std::string out;
  std::vector<std::string> rows;
  int commandColour = 0, bracketColour = 0;
  s.script.keys("[helo");
  s.snapshot(rows);
  s.script.call([&] {
    out = s.sent();
    commandColour = s.attr(3, 2) & 0x0F;  // the 'h' after the '['
    bracketColour = s.attr(7, 2) & 0x0F;
  });
  s.script.key(kEsc);
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(out, "[" + C1 + "helo" + C0 + "]" + CR +
                     AnnouncementOf("Those are not valid board coordinates."));
  EXPECT_EQ(rows[0], "[helo]");
  EXPECT_EQ(rows[1], "");
  EXPECT_EQ(rows[2], std::string(74, '-'));
  EXPECT_EQ(rows[3], "  Those are not valid board coordinates.");
  // The command in the white-piece colour, the bracket back in the black.
  EXPECT_EQ(commandColour, 14);
  EXPECT_EQ(bracketColour, 2);
  EXPECT_EQ(s.rings(), 1);
}

TEST(LocalNode, F3RepeatsTheLastCommandAsTypedCommandsLook) {
  LocalLoop s;
  s.online();
  std::string beforeAny, repeated;
  s.script.extended(kF3);  // nothing to repeat yet: just a line end
  s.script.call([&] { beforeAny = s.sent(); });
  s.script.keys("[size");
  s.script.call([&] { s.sent(); });
  s.script.extended(kF3);
  s.script.call([&] { repeated = s.sent(); });
  s.script.key(kEsc);
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(beforeAny, CR);
  EXPECT_EQ(s.station.squareWidth, 3);  // SIZE twice
  EXPECT_EQ(s.station.lastCommand, "SIZE");
  ASSERT_GE(repeated.size(), 10u);
  EXPECT_EQ(repeated.substr(0, 9), "[" + C1 + "SIZE" + C0 + "]" + CR);
  EXPECT_NE(repeated.find("White Player : "), std::string::npos);  // redrawn
  EXPECT_EQ(repeated.back(), CR[0]);  // the extended key's own line end closes the pass
}

// Ctrl-X typed at the Local would open a frame at the Remote, whose
// keyboard then waits for a frame that never ends; the yen and peseta signs
// are the colour codes. Typed in the chat or in a command, none goes out,
// and a frame code that comes in a command from the line is no part of it,
// so F3 cannot send it back.
TEST(LocalNode, FrameAndColourCodesNeverGoOutFromKeysOrCommands) {
  LocalLoop s;
  s.online();
  std::string chat, command, repeated;
  std::string typedCommand, lineCommand;
  s.script.keys("a\x18" "b\x9D\x9E" "c");
  s.script.call([&] { chat = s.sent(); });
  s.script.keys("[s\x18i\x9Eze");
  s.script.call([&] {
    command = s.sent();
    typedCommand = s.station.lastCommand;
  });
  s.script.line("[si\x18ze");
  s.script.call([&] {
    lineCommand = s.station.lastCommand;
    s.sent();
  });
  s.script.extended(kF3);
  s.script.call([&] { repeated = s.sent(); });
  s.script.key(kEsc);
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(chat, "abc");
  EXPECT_EQ(typedCommand, "SIZE");
  EXPECT_EQ(lineCommand, "SIZE");
  EXPECT_EQ(command.substr(0, 9), "[" + C1 + "size" + C0 + "]" + CR);
  EXPECT_EQ(repeated.substr(0, 9), "[" + C1 + "SIZE" + C0 + "]" + CR);
  // Only the boards' own frames: two codes each.
  for (const std::string* out : {&command, &repeated})
    EXPECT_EQ(std::count(out->begin(), out->end(), '\x18'), 2) << *out;
}

TEST(LocalNode, F3AfterARefusedLowerCaseMoveAnnouncesTheSameRefusal) {
  LocalLoop s;
  s.script.keys("[e7e5");
  s.script.extended(kF3);
  s.script.key(kEsc);
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.station.lastCommand, "E7E5");
  EXPECT_EQ(s.rings(), 2);  // two announcements, each with its bell
  EXPECT_EQ(s.game().whiteToMove, 1);
}

TEST(LocalNode, ABracketFromTheLineIsCollectedFromTheLineBeforeTheKeyboard) {
  LocalLoop s;
  s.online();
  std::vector<std::string> rows;
  s.script.line("[hel");
  s.script.key('x');  // typed while the command is collected from the line
  s.script.line("o");
  s.snapshot(rows);
  s.script.key(kEsc);
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.station.lastCommand, "HELO");
  EXPECT_EQ(rows[0], "[helo]");
  EXPECT_EQ(rows[3], "  Those are not valid board coordinates.");
  EXPECT_EQ(rows[5], "x");
}

TEST(LocalNode, ACommandFromTheLineIsDroppedWhenTheLineIsLost) {
  LocalLoop s;
  s.online();
  std::vector<std::string> rows;
  s.script.line("[ab");
  s.script.call([&] { s.device.carrierUp = false; });
  s.script.key('z');
  s.snapshot(rows);
  s.script.key(kEsc);
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.station.lastCommand, "");  // nothing reached the interpreter
  EXPECT_EQ(rows[0], "[ab");
  EXPECT_EQ(rows[1], "z");
  EXPECT_EQ(s.rings(), 0);
}

// The modem's words after the call fell are no part of the other player's
// command, though they are on the line when the loss is seen.
TEST(LocalNode, TheModemsWordsAfterAFallAreNoPartOfACommand) {
  LocalLoop s;
  s.online();
  std::vector<std::string> rows;
  s.script.line("[ab");
  s.script.call([&] {
    s.device.arrive("\r\nNO CARRIER\r\n");
    s.device.carrierUp = false;
  });
  s.snapshot(rows);
  s.script.key(kEsc);
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.station.lastCommand, "");  // nothing reached the interpreter
  EXPECT_EQ(rows[0], "[ab");
  EXPECT_FALSE(s.station.line.call.online());
}

// A peer that sends '[' and nothing more must not hold the Local: the
// player's Esc abandons the command (and says so) and is answered as Esc
// is: here with the question, since a move is in no saved file.
TEST(LocalNode, EscAbandonsACommandFromTheLineThatDoesNotEnd) {
  LocalLoop s;
  s.online();
  std::vector<std::string> rows;
  std::string question;
  s.script.keys("[e2e4");
  s.script.keys("Ada\rBen\r");  // the players' names
  s.script.line("[ab");
  s.script.pause(60s);  // nothing more comes
  s.script.key(kEsc);
  s.script.pause(1s);  // the question's beeps
  s.script.call([&] { question = s.rowText(9); });
  s.script.key('\r');  // No: the game goes on
  s.snapshot(rows);
  s.script.key(kEsc);
  s.script.extended(kLeft);  // Yes
  s.script.key('\r');
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.station.lastCommand, "E2E4") << "the half command never ran";
  EXPECT_NE(question.find("Are you sure you wish to abandon the unsaved game ?"),
            std::string::npos)
      << question;
  const auto at = std::find(rows.begin(), rows.end(), "[ab");
  ASSERT_NE(at, rows.end()) << ::testing::PrintToString(rows);
  ASSERT_NE(at + 1, rows.end());
  EXPECT_EQ(at[1], "The other station's command was abandoned.");
  EXPECT_FALSE(s.device.isOpen);
}

// A peer that stops reading holds every byte the Local sends on the
// modem-not-ready screen; H hangs up, and the game goes on off line.
TEST(LocalNode, HangingUpOnTheModemNotReadyScreenGoesOnOffLine) {
  LocalLoop s;
  s.online();
  bool online = true;
  std::string sentAfter = "unset";
  s.script.call([&] { s.device.clearToSend = false; });
  s.script.keys("a");
  s.script.pause(5s);  // two seconds' patience, then the screen
  s.script.key('h');
  s.script.key(' ');  // the hang-up told
  s.script.call([&] { s.device.clearToSend = true; });
  s.script.keys("[e2e4");
  s.script.keys("Ada\rBen\r");
  s.script.call([&] {
    online = s.station.line.call.online();
    sentAfter = s.sent();
  });
  s.script.key(kEsc);
  s.script.extended(kLeft);  // abandon the unsaved game: Yes
  s.script.key('\r');
  EXPECT_EQ(s.run(), 0);
  EXPECT_FALSE(online);
  EXPECT_EQ(sentAfter, "") << "off line: nothing goes to the modem";
  EXPECT_EQ(s.game().whiteToMove, 0) << "the move was played";
  EXPECT_GE(s.device.closes, 1) << "the modem was hung up";
}

// The screen copy after the other player chatted every byte value: as
// README.md and the manual page say, it is code page 437 text in which the
// pawns are P, the control bytes (0x00-0x1F but the queen's 0x0F, and 0x7F)
// and the C1 bytes that open or close an escape sequence (0x90, 0x98,
// 0x9B-0x9F) are '.', and every other byte, the accented letters among
// them, is kept as it is.
TEST(LocalNode, TheScreenCopyAfterAChatOfEveryByteKeepsTheLettersAndNoControl) {
  LocalLoop s;
  s.online();
  std::string chat;
  for (int byte = 0; byte < 256; ++byte)
    if (byte != '[') chat.push_back(char(byte));  // '[' would start a command
  for (std::size_t at = 0; at < chat.size(); at += 32) s.script.line(chat.substr(at, 32));
  s.script.pause(1s);
  s.script.keys("[disk");
  std::string capture;
  s.script.call([&] {
    std::ifstream in(s.directory / "rookline.scr", std::ios::binary);
    capture.assign(std::istreambuf_iterator<char>(in), {});
  });
  s.script.key(kEsc);
  EXPECT_EQ(s.run(), 0);
  ASSERT_EQ(capture.size(), 2050u);
  std::string rows;
  for (std::size_t at = 0; at < capture.size(); at += 82) {
    EXPECT_EQ(capture.substr(at + 80, 2), "\r\n");
    rows += capture.substr(at, 80);
  }
  const auto written = [&](int byte) { return rows.find(char(byte)) != std::string::npos; };
  for (int byte = 0; byte < 256; ++byte) {
    const bool standIn = (byte < 0x20 && byte != 0x0F) || byte == 0x7F || byte == 0x90 ||
                         byte == 0x98 || (byte >= 0x9B && byte <= 0x9F);
    if (standIn) {
      EXPECT_FALSE(written(byte)) << "byte " << byte;
    } else if (byte >= 0x80) {
      EXPECT_TRUE(written(byte)) << "byte " << byte << ", chatted, is kept";
    }
  }
  EXPECT_TRUE(written('.'));
}

// Colour codes inside a command from the line take no time of their own
// when what follows them is already there.
TEST(LocalNode, ColourCodesInACommandFromTheLineDoNotStallIt) {
  LocalLoop s;
  s.online();
  std::string command;
  s.script.line("[" + std::string(30, '\x9D') + "si" + std::string(30, '\x9E') + "ze");
  s.script.pause(2s);
  s.script.call([&] { command = s.station.lastCommand; });
  s.script.key(kEsc);
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(command, "SIZE") << "60 colour codes took more than two seconds";
  EXPECT_EQ(s.station.squareWidth, 2);
}

// What the status panel says after "Online : ", when the script reaches
// this step.
void PanelOnline(LocalLoop& s, std::string& said) {
  s.script.call([&s, &said] {
    const std::string screen = s.screenText();
    const auto at = screen.find("Online : ");
    said = at == std::string::npos ? "?" : screen.substr(at + 9, 3);
    if (said.back() == ' ') said.pop_back();
  });
}

// The bytes of one board frame at the start of what was sent; empty when
// none opens it.
std::string LeadingFrame(const std::string& sent) {
  if (sent.empty() || sent[0] != '\x18') return {};
  const auto close = sent.find('\x18', 1);
  return close == std::string::npos ? std::string() : sent.substr(0, close + 1);
}

// A call that falls takes the station offline: what it sent afterwards
// would reach the modem in command mode, whose echo would come back as the
// other player's typing (a typed [back] would take back two half-moves).
// The status panel says so at once.
TEST(LocalNode, AFallenCallTakesTheStationOffline) {
  LocalLoop s;
  s.online();
  std::string before, after;
  PanelOnline(s, before);
  s.script.keys("a");
  s.script.call([&] {
    s.device.carrierUp = false;
    s.device.arrive("\r\nNO CARRIER\r\n");
  });
  PanelOnline(s, after);
  s.script.keys("b[sho");
  s.script.key('w');
  std::string sent;
  s.script.call([&] { sent = s.sent(); });
  s.script.key(kEsc);
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(sent, "a");
  EXPECT_EQ(s.station.lastCommand, "SHOW");
  EXPECT_FALSE(s.station.line.call.online());
  EXPECT_EQ(before, "Yes");
  EXPECT_EQ(after, "No");
}

// A move list in the Board Window stays there when the call falls; the
// next board says Online : No.
TEST(LocalNode, AFallenCallLeavesAMoveListStanding) {
  LocalLoop s;
  s.online();
  s.script.keys("[list");
  s.script.call([&] {
    s.device.carrierUp = false;
    s.device.arrive("\r\nNO CARRIER\r\n");
  });
  std::string listed, after;
  s.script.call([&] { listed = s.screenText(); });
  s.script.keys("[show");
  PanelOnline(s, after);
  s.script.key(kEsc);
  EXPECT_EQ(s.run(), 0);
  EXPECT_NE(listed.find("Moves since"), std::string::npos) << listed;
  EXPECT_EQ(after, "No");
}

// The dial takes the station offline until its modem says CONNECT: what is
// typed meanwhile is shown but not sent (it would abandon the dial). With
// the call up the board goes to the other station at once, and the panel
// says Online.
TEST(LocalNode, ADialGoesOnlineWhenTheModemSaysConnectAndSendsTheBoard) {
  LocalLoop s;
  s.online();
  s.script.keys("a[dial");
  s.script.keys("5551234\r");
  s.script.call([&] { s.device.carrierUp = false; });  // the modem hangs up and dials
  s.script.pause(2s);
  std::string dialled, during, panelDuring, panelAfter;
  s.script.call([&] { dialled = s.sent(); });
  s.script.line("ATDT 555-1234\r");  // the modem's echo
  s.script.keys("x");
  s.script.call([&] { during = s.sent(); });
  PanelOnline(s, panelDuring);
  s.script.call([&] {
    s.device.carrierUp = true;
    s.device.arrive("\r\nCONNECT 2400\r\n");
  });
  s.script.keys("c");
  std::string connected;
  s.script.call([&] { connected = s.sent(); });
  PanelOnline(s, panelAfter);
  s.script.key(kEsc);
  EXPECT_EQ(s.run(), 0);
  EXPECT_NE(dialled.find("+++ATDT 555-1234\r"), std::string::npos) << dialled;
  EXPECT_EQ(during, "");
  EXPECT_EQ(panelDuring, "No");
  const std::string frame = LeadingFrame(connected);
  EXPECT_NE(frame.find("Online : \x9EYes"), std::string::npos) << connected;
  EXPECT_EQ(connected.substr(frame.size()), "c");
  EXPECT_EQ(panelAfter, "Yes");
}

// A dial that does not connect leaves the station offline, whatever the
// modem answers: typing is shown once and sent nowhere, and the next dial
// (the offered number, Enter alone) connects.
TEST(LocalNode, ADialThatDoesNotConnectLeavesTheStationOffline) {
  for (const char* answer : {"NO CARRIER", "BUSY", "NO ANSWER", "NO DIALTONE", "ERROR"}) {
    SCOPED_TRACE(answer);
    LocalLoop s;
    s.script.keys("[dial");
    s.script.keys("5551234\r");
    s.script.pause(2s);
    s.script.call([&] { s.sent(); });
    s.script.line(std::string("ATDT 555-1234\r\r\n") + answer + "\r\n");
    s.script.keys("hi\r");
    std::string typed;
    std::vector<std::string> rows;
    s.script.call([&] { typed = s.sent(); });
    s.snapshot(rows);
    s.script.keys("[dial\r");
    s.script.pause(2s);
    std::string redialled;
    s.script.call([&] { redialled = s.sent(); });
    s.script.line("ATDT 555-1234\r\r\nCONNECT 2400\r\n");
    s.script.keys("hi");
    std::string connected;
    s.script.call([&] { connected = s.sent(); });
    s.script.key(kEsc);
    EXPECT_EQ(s.run(), 0);
    EXPECT_EQ(typed, "");
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "hi"), 1);
    EXPECT_EQ(redialled, "+++ATDT 555-1234\r");
    const std::string frame = LeadingFrame(connected);
    EXPECT_FALSE(frame.empty()) << connected;
    EXPECT_EQ(connected.substr(frame.size()), "hi");
  }
}

// Off line, what arrives is the station's own modem talking: its echo of a
// dialled address opens no command, and it cannot put the station online
// except by answering a dial.
TEST(LocalNode, TheModemsOwnBytesOpenNoCommand) {
  LocalLoop s;
  std::vector<std::string> rows;
  s.script.line("ATDT [::1]:6465\r\r\nCONNECT 2400\r\n");
  s.snapshot(rows);
  s.script.key(kEsc);
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.station.lastCommand, "");
  EXPECT_EQ(rows[0], "ATDT [::1]:6465");
  EXPECT_FALSE(s.station.line.call.online());
  EXPECT_EQ(s.rings(), 0);
}

// Online, the other station typing the modem's words does not end the call
// while the carrier is up; a call that falls before its carrier was seen
// ends with the modem's NO CARRIER.
TEST(LocalNode, NoCarrierEndsTheCallOnlyWithTheCarrierDown) {
  for (const bool carrierUp : {true, false}) {
    SCOPED_TRACE(carrierUp ? "typed by the other station" : "said by the modem");
    LocalLoop s;
    s.script.keys("[dial");
    s.script.keys("5551234\r");
    s.script.pause(2s);
    s.script.call([&] {
      s.device.carrierUp = carrierUp;  // down: the call fell the moment it came up
      s.device.arrive("ATDT 555-1234\r\r\nCONNECT 2400\r\n\r\nNO CARRIER\r\n");
    });
    s.script.pause(1s);
    bool online = false;
    s.script.call([&] { online = s.station.line.call.online(); });
    s.script.key(kEsc);
    EXPECT_EQ(s.run(), 0);
    EXPECT_EQ(online, carrierUp);
  }
}

// A port that does not open is said where the player sees it, with the
// reason, once the windows are drawn; [dial] says why it cannot dial.
TEST(LocalNode, APortThatDidNotOpenIsShownAndDialSaysWhy) {
  LocalLoop s;
  s.device.present = false;
  s.device.openError = "/dev/ttyUSB9: No such file or directory";
  std::vector<std::string> started, dialled;
  s.snapshot(started);
  s.script.keys("[dial");
  s.snapshot(dialled);
  s.script.key(kEsc);
  EXPECT_EQ(s.run(), 0);
  ASSERT_EQ(started.size(), 7u);
  EXPECT_EQ(started[0], "Unable to open comm port #1: /dev/ttyUSB9: No such file or directory");
  EXPECT_EQ(dialled[1], "[dial]");
  EXPECT_EQ(dialled[2] + dialled[3],
            "Cannot dial. Unable to open comm port #1: /dev/ttyUSB9: No such file or directory");
  EXPECT_FALSE(s.station.line.call.online());
  EXPECT_FALSE(s.station.line.call.dialling());
}

TEST(LocalNode, EscWithASavedGameAsksAndNoGoesOnWhereItWas) {
  LocalLoop s;
  s.game().saveFileName = "MYGAME.RL";
  std::string question;
  std::vector<std::string> rows, before;
  s.script.keys("ab");
  s.snapshot(before);
  s.script.key(kEsc);
  // The question's beeps pause: the pause keeps the steps after it for the
  // question's own key waits.
  s.script.pause(1s);
  s.script.call([&] { question = s.rowText(9); });
  s.script.key('\r');  // No, the initial choice
  s.script.key('c');
  s.snapshot(rows);
  s.script.key(kEsc);
  s.script.extended(kLeft);  // to Yes
  s.script.key('\r');
  EXPECT_EQ(s.run(), 0);
  // The file holds the whole game: quitting loses nothing, and the
  // question does not say it would abandon anything.
  EXPECT_NE(question.find("Are you sure you wish to quit Rookline ?"), std::string::npos)
      << question;
  EXPECT_EQ(question.find("abandon"), std::string::npos) << question;
  ASSERT_EQ(before.size(), 7u);
  EXPECT_EQ(rows[0], "abc");  // screen and cursor as before the Esc
  EXPECT_EQ(std::vector(rows.begin() + 1, rows.end()),
            std::vector(before.begin() + 1, before.end()));
  EXPECT_FALSE(s.device.isOpen);
}

// One Esc must not throw away moves no saved file holds: the player is
// asked first. With nothing to lose (the game taken back to its start),
// Esc ends the program at once again.
TEST(LocalNode, EscWithUnsavedMovesAsksFirst) {
  LocalLoop s;
  std::string question;
  int whiteToMoveAfterNo = -1;
  s.script.keys("[e2e4");
  s.script.keys("Ada\rBen\r");  // the players' names
  s.script.key(kEsc);
  s.script.pause(1s);  // the question's beeps
  s.script.call([&] { question = s.rowText(9); });
  s.script.key('\r');  // No, the initial choice: the game goes on
  s.script.call([&] { whiteToMoveAfterNo = s.game().whiteToMove; });
  s.script.keys("[back");
  s.script.key(kEsc);  // nothing left to lose: no question
  EXPECT_EQ(s.run(), 0);
  EXPECT_NE(question.find("Are you sure you wish to abandon the unsaved game ?"),
            std::string::npos)
      << question;
  EXPECT_EQ(whiteToMoveAfterNo, 0) << "No keeps the game";
  EXPECT_TRUE(s.script.scriptDone());
  EXPECT_FALSE(s.device.isOpen);
}

// A saved game with a move its file does not hold: Esc and [over] say that
// the unsaved moves would go; once saved again, nothing would be lost and
// Esc asks only whether to quit.
TEST(LocalNode, QuestionsNameTheUnsavedMovesOfASavedGame) {
  LocalLoop s;
  std::string quitAfterMove, overAfterMove, quitAfterSave;
  const auto question = [&](std::string& into) {
    s.script.pause(1s);  // the question's beeps
    s.script.call([&] { into = s.rowText(9); });
    s.script.key('\r');  // No, the initial choice
  };
  s.script.keys("[save");
  s.script.keys("opera\r");
  s.script.keys("[e2e4");
  s.script.keys("Ada\rBen\r");  // the players' names
  s.script.key(kEsc);
  question(quitAfterMove);
  s.script.keys("[save");
  s.script.key('\r');  // the name offered: OPERA
  s.script.key('\r');  // overwrite: Yes
  s.script.key(kEsc);
  question(quitAfterSave);
  s.script.keys("[e7e5");
  s.script.keys("[over");
  question(overAfterMove);
  s.script.key(kEsc);
  s.script.extended(kLeft);  // to Yes
  s.script.key('\r');
  EXPECT_EQ(s.run(), 0);
  EXPECT_NE(quitAfterMove.find(
                "Are you sure you wish to abandon the unsaved moves of saved game OPERA ?"),
            std::string::npos)
      << quitAfterMove;
  EXPECT_NE(overAfterMove.find("Abandon the unsaved moves of saved game OPERA ?"),
            std::string::npos)
      << overAfterMove;
  EXPECT_NE(quitAfterSave.find("Are you sure you wish to quit Rookline ?"), std::string::npos)
      << quitAfterSave;
  EXPECT_TRUE(s.script.scriptDone());
}

// A far end that sends [over] after [over] (500 of them, 2,500 bytes at
// once) cannot keep the Local Player answering its questions: each is
// answered as ever (Enter; Esc does nothing in a Yes/No box), but once Esc
// has been pressed in the second or a later one, the line is held when it
// is answered, and the next Esc brings the quit question.
TEST(LocalNode, AStormOfOverFromTheLineLetsThePlayerReachTheQuitQuestion) {
  LocalLoop s;
  s.online();
  std::vector<std::string> rows;
  std::string firstBox, question;
  std::size_t waitingWhenHeld = 0;
  s.script.keys("[e2e4");
  s.script.keys("Ada\rBen\r");  // the players' names
  std::string storm;
  for (int i = 0; i < 500; ++i) storm += "[over";
  s.script.line(storm);
  s.script.pause(1s);  // the question's beeps
  s.script.call([&] { firstBox = s.rowText(9); });
  // Each key once its box is up, as a player's would be: the question's
  // beeps pass first.
  const auto answer = [&](std::uint8_t key) {
    s.script.pause(1s);
    s.script.key(key);
  };
  answer('\r');  // No
  answer('\r');  // No, in the second
  answer(kEsc);  // in the third: the box stays
  s.script.key('\r');  // No, and the line waits
  s.script.pause(1s);
  s.snapshot(rows);
  s.script.call([&] { waitingWhenHeld = s.station.port.bytesWaiting(); });
  s.script.key(kEsc);  // the quit question
  s.script.pause(1s);  // its beeps
  s.script.call([&] { question = s.rowText(9); });
  s.script.extended(kLeft);  // Yes
  s.script.key('\r');
  EXPECT_EQ(s.run(), 0);
  EXPECT_TRUE(s.script.scriptDone());
  EXPECT_NE(firstBox.find("Abandon the current game ?"), std::string::npos) << firstBox;
  EXPECT_NE(std::find(rows.begin(), rows.end(), std::string(kLineHeldNotice)), rows.end())
      << ::testing::PrintToString(rows);
  EXPECT_EQ(waitingWhenHeld, storm.size() - 3 * 5) << "three questions, then the line waits";
  EXPECT_NE(question.find("Are you sure you wish to abandon the unsaved game ?"),
            std::string::npos)
      << question;
  EXPECT_EQ(s.game().whiteToMove, 0) << "every question was answered No";
  EXPECT_FALSE(s.device.isOpen);
}

// One [over] from the line asks its question alone, Esc or not: the line
// is held only when the other station's dialogs follow one another with no
// key of the player's own in between. After the hold, any other key lets
// the other station's commands through again.
TEST(LocalNode, OneOverFromTheLineAsksItsQuestionAlone) {
  LocalLoop s;
  s.online();
  std::vector<std::string> rowsAfterOne, rowsAfterHold;
  std::string boxAfterHold;
  // Each key once its box is up, as a player's would be.
  const auto answer = [&](std::uint8_t key) {
    s.script.pause(1s);
    s.script.key(key);
  };
  s.script.keys("[e2e4");
  s.script.keys("Ada\rBen\r");  // the players' names
  s.script.line("[over");
  answer(kEsc);
  s.script.key('\r');  // No
  s.script.pause(1s);
  s.script.key('x');  // the player's own key
  s.script.line("[over");
  answer(kEsc);
  s.script.key('\r');  // No: the first again since the key
  s.script.pause(1s);
  s.snapshot(rowsAfterOne);
  s.script.line("[over[over");
  answer(kEsc);
  s.script.key('\r');  // the second in a row: No, and the line waits
  s.script.pause(1s);
  s.snapshot(rowsAfterHold);
  s.script.key('y');  // go on
  s.script.pause(1s);  // the next question's beeps
  s.script.call([&] { boxAfterHold = s.rowText(9); });
  s.script.key('\r');  // No
  s.script.pause(1s);
  s.script.key(kEsc);
  s.script.extended(kLeft);  // Yes
  s.script.key('\r');
  EXPECT_EQ(s.run(), 0);
  EXPECT_TRUE(s.script.scriptDone());
  EXPECT_EQ(std::find(rowsAfterOne.begin(), rowsAfterOne.end(), std::string(kLineHeldNotice)),
            rowsAfterOne.end())
      << ::testing::PrintToString(rowsAfterOne);
  EXPECT_NE(std::find(rowsAfterHold.begin(), rowsAfterHold.end(), std::string(kLineHeldNotice)),
            rowsAfterHold.end())
      << ::testing::PrintToString(rowsAfterHold);
  EXPECT_NE(boxAfterHold.find("Abandon the current game ?"), std::string::npos) << boxAfterHold;
  EXPECT_EQ(s.station.lastCommand, "OVER");
  EXPECT_EQ(s.game().whiteToMove, 0);
}

// Esc while the player types a command abandons it on both screens: the
// line ends there, nothing runs, and the next '[' starts a new command.
TEST(LocalNode, EscAbandonsTheCommandBeingTyped) {
  LocalLoop s;
  s.online();
  std::string sentAfterEsc;
  std::vector<std::string> rows;
  s.script.call([&] { s.sent(); });
  s.script.keys("[e7");
  s.script.key(kEsc);
  s.script.call([&] { sentAfterEsc = s.sent(); });
  s.script.keys("[size");
  s.snapshot(rows);
  s.script.key(kEsc);  // no unsaved game: the program ends
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(sentAfterEsc, "[\x9E" "e7\x9D\r") << "the other station sees the line closed";
  EXPECT_EQ(s.station.squareWidth, 2) << "the next command ran";
  const std::string all = rows[0] + "|" + rows[1] + "|" + rows[2];
  EXPECT_EQ(all.find("Those are not valid board coordinates."), std::string::npos) << all;
  EXPECT_NE(all.find("[e7"), std::string::npos) << all;
  EXPECT_NE(all.find("[size]"), std::string::npos) << all;
}

TEST(LocalNode, F2ChoosesBothPieceColoursAndRedrawsTheBoardForBothStations) {
  LocalLoop s;
  s.online();
  std::string out;
  std::uint8_t whiteRookAttr = 0;
  s.script.extended(kF2);
  // Each picker starts on the colour in use (Yellow, Green).
  s.script.extended(kUp);
  s.script.key('\r');  // Light Blue for White
  for (int i = 0; i < 4; ++i) s.script.extended(kUp);
  s.script.key('\r');  // White for Black
  s.script.call([&] {
    out = s.sent();
    whiteRookAttr = s.attr(13, 20);  // a1's rook: rank 1, first square
  });
  s.script.key(kEsc);
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.station.config.whiteColour, 9);
  EXPECT_EQ(s.station.config.blackColour, 15);
  // The configuration file now holds them (black-piece colour, then white).
  std::ifstream file(s.directory / "rookline.cfg", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(text.ends_with("\r\n15\r\n9\r\n")) << text;
  EXPECT_EQ(whiteRookAttr & 0x0F, 9);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], '\x18');  // the redraw's frame goes to the other station
  EXPECT_NE(out.find("White Player : "), std::string::npos);
  EXPECT_EQ(out.back(), CR[0]);
}

TEST(LocalNode, AnIdleLoopWakesEachSecondSoTheAlarmRingsOnTime) {
  LocalLoop s;
  std::string due;
  std::vector<std::string> rows;
  s.script.call([&] {
    files::SetAlarm(s.station.alarm, s.clock.localNow(), 1);
    due = s.station.alarm.alarmTime;
  });
  s.script.pause(90s);
  s.snapshot(rows);
  s.script.key(kEsc);
  EXPECT_EQ(s.run(), 0);
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[2], "  You requested that a timer go off at " + due + ".");
}

TEST(LocalNode, AnIdleLoopWakesOnlyWhileAnAlarmIsSet) {
  // A minute with nothing coming in: with no alarm, the loop sleeps through
  // it in one wait; with an alarm ten minutes off it looks once a second.
  for (const bool alarm : {false, true}) {
    LocalLoop s;
    std::size_t before = 0, after = 0;
    s.script.call([&] {
      if (alarm) files::SetAlarm(s.station.alarm, s.clock.localNow(), 10);
    });
    s.script.call([&] { before = s.script.waits(); });
    s.script.pause(60s);
    s.script.call([&] { after = s.script.waits(); });
    s.script.key(kEsc);
    EXPECT_EQ(s.run(), 0);
    if (alarm) {
      EXPECT_GE(after - before, 61u);
      EXPECT_LE(after - before, 63u);
    } else {
      EXPECT_EQ(after - before, 2u) << "the pause and the step after it";
    }
  }
}

}  // namespace
}  // namespace rookline::node
