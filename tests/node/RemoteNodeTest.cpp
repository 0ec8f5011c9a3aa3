// The Remote Node terminal, run headless by script: its start-up, board
// frames arriving in pieces, keys typed meanwhile, a carrier that falls
// inside a frame, F2 and Esc.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "node/RemoteNode.h"
#include "platform/system/EndProgram.h"
#include "support/ScriptedWaiter.h"
#include "support/HeadlessStation.h"

namespace rookline::node {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kDown = 0x50, kUp = 0x48, kLeft = 0x4B, kF1 = 0x3B, kF2 = 0x3C;
constexpr char kModemStartUp[] = "+++ATZ\rAT L0 S0=0 S7=30 V1 X4\r+++ATS0=1\r";

struct RemoteBench : testing::HeadlessStation {
  RemoteBench() {
    station.config.whiteColour = 14;
    station.config.blackColour = 2;
    station.blankScreen = video.bytes();  // the blank screen start-up keeps
    script.pause(5s);  // the modem start-up: 3.5 s, then 1.5 s to set answering
    script.call([this] { startUpSent = sent(); });
  }
  // Runs the terminal until the script runs dry; the station must then be
  // asleep waiting for input (not polling, not stuck in a frame).
  void runUntilIdle() {
    try {
      RunRemoteNode(station);
    } catch (const testing::ScriptExhausted& dry) {
      EXPECT_NE(std::string(dry.what()).find("waited for input"), std::string::npos) << dry.what();
    }
  }
  // A row of the Message Window (1-7) or the Board Window (1-14), as text.
  std::string message(int row) const { return interior(1 + row); }
  std::string board(int row) const { return interior(10 + row); }
  std::string interior(int screenRow) const {
    std::string text = cells(screenRow, 2, 78);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  std::uint8_t messageAttr(int column, int row) const { return attr(1 + column, 1 + row); }
  std::uint8_t boardAttr(int column, int row) const { return attr(1 + column, 10 + row); }

  std::string startUpSent;
};

TEST(RemoteNode, StartsUpAnsweringAndShowsWhatArrives) {
  RemoteBench bench;
  bench.script.line("OK\r\nRING\r\n");
  bench.runUntilIdle();

  EXPECT_EQ(bench.startUpSent, kModemStartUp);
  EXPECT_NE(bench.rowText(1).find("ROOKLINE Message Window"), std::string::npos);
  EXPECT_NE(bench.rowText(10).find("ROOKLINE Board Window"), std::string::npos);
  EXPECT_EQ(bench.screenText().find("Initializing modem"), std::string::npos);
  // The answer command in the white-piece colour, then the modem's replies
  // in the black-piece colour, each CR LF a line end and an empty line.
  EXPECT_EQ(bench.message(1), "ATS0=1");
  EXPECT_EQ(bench.messageAttr(1, 1) & 0x0F, 14);
  EXPECT_EQ(bench.message(2), "OK");
  EXPECT_EQ(bench.messageAttr(1, 2) & 0x0F, 2);
  EXPECT_EQ(bench.message(3), "");
  EXPECT_EQ(bench.message(4), "RING");
  EXPECT_EQ(bench.message(5), "");
  EXPECT_EQ(bench.station.console.cursorRow(), 6);
  EXPECT_FALSE(bench.station.line.call.online());  // the answering station never sets it
}

// A guest's station says who waits for whom in its Board Window, where the
// modem's replies do not scroll it away; the caller's first board replaces
// it.
TEST(RemoteNode, AWaitingNoticeStandsInTheBoardWindowUntilTheFirstBoard) {
  RemoteBench bench;
  bench.station.waitingNotice = {"Waiting as guest ben.", "Esc leaves."};
  bench.script.line("OK\r\n+++ATS0=1\r\r\nOK\r\nRING\r\n\r\nOK\r\n\r\nCONNECT\r\n");
  bench.script.call([&bench] {
    EXPECT_EQ(bench.board(1), "");
    EXPECT_EQ(bench.board(2), " Waiting as guest ben.");
    EXPECT_EQ(bench.board(3), " Esc leaves.");
  });
  bench.script.line("\x18" "board\x18");
  bench.runUntilIdle();
  EXPECT_EQ(bench.board(1), "board");
  EXPECT_EQ(bench.board(2), "");
  EXPECT_EQ(bench.board(3), "");
}

TEST(RemoteNode, APortThatDidNotOpenIsShownInTheMessageWindow) {
  RemoteBench bench;
  bench.device.present = false;
  bench.device.openError = "/dev/ttyUSB9: No such file or directory";
  bench.runUntilIdle();
  EXPECT_EQ(bench.message(1), "ATS0=1");
  EXPECT_EQ(bench.message(2),
            "Unable to open comm port #1: /dev/ttyUSB9: No such file or directory");
  EXPECT_EQ(bench.messageAttr(1, 2) & 0x0F, 14);
  EXPECT_EQ(bench.station.console.textAttribute() & 0x0F, 2);
}

TEST(RemoteNode, FrameInPiecesWithKeysTypedMeanwhile) {
  RemoteBench bench;
  std::string sentDuringFrame = "unset";
  bench.script.line("hi");
  bench.script.line(
      "\x18\x9E"
      "8 ");
  bench.script.keys("[e2");
  bench.script.line("R N B\x9D\r 7 p p");
  bench.script.call([&] { sentDuringFrame = bench.sent(); });
  bench.script.line("\r\x18");
  bench.script.keys("!");
  bench.runUntilIdle();

  // The board drawn line by line in the colours the codes chose; the frame
  // codes themselves are not shown.
  EXPECT_EQ(bench.board(1), "8 R N B");
  EXPECT_EQ(bench.boardAttr(1, 1) & 0x0F, 14);
  EXPECT_EQ(bench.board(2), " 7 p p");
  EXPECT_EQ(bench.boardAttr(2, 2) & 0x0F, 2);
  EXPECT_EQ(bench.board(3), "");
  // Nothing typed went out while the frame came in; afterwards the keys
  // follow in the order typed, and the Message Window goes on where it was.
  EXPECT_EQ(sentDuringFrame, "");
  EXPECT_EQ(bench.sent(), "[e2!");
  EXPECT_EQ(bench.message(1), "ATS0=1");
  EXPECT_EQ(bench.message(2), "hi[e2!");
}

TEST(RemoteNode, SecondFrameClearsTheBoardWindowOnce) {
  RemoteBench bench;
  bench.script.line("\x18old line one\rold line two\r\x18");
  bench.script.line("\x18new\x18");
  bench.runUntilIdle();
  EXPECT_EQ(bench.board(1), "new");
  EXPECT_EQ(bench.board(2), "");
}

TEST(RemoteNode, CarrierLostInsideAFrameLeavesIt) {
  RemoteBench bench;
  bench.script.line("\x18half a boa");
  bench.script.pause(10s);  // the frame waits for the rest
  bench.script.call([&] {
    bench.device.arrive("rd\r\nNO CARRIER\r\n");
    bench.device.carrierUp = false;
  });
  bench.script.pause(10s);
  bench.script.keys("ok");
  bench.runUntilIdle();

  // What came before the hang-up is drawn; then the Message Window takes
  // the keys again.
  EXPECT_EQ(bench.board(1), "half a board");
  EXPECT_EQ(bench.board(3), "NO CARRIER");
  EXPECT_EQ(bench.sent(), "ok");
  EXPECT_EQ(bench.message(2), "ok");
}

// A peer that opens a frame and sends nothing more must not hold the
// station: the player's Esc abandons the frame (and says so) and is
// answered as Esc is. What is left of that frame, if it comes, is dropped up
// to its closing code, so the next frame lands in the Board Window.
TEST(RemoteNode, EscAbandonsAFrameThatDoesNotEnd) {
  RemoteBench bench;
  std::string asked, afterNo;
  bench.script.line("\x18half a bo");
  bench.script.pause(60s);  // nothing more comes
  bench.script.key(27);
  bench.script.pause(1s);  // the question's beeps
  bench.script.call([&] { asked = bench.screenText(); });
  bench.script.key('\r');  // No
  bench.script.call([&] { afterNo = bench.message(2); });
  bench.script.line("ard\r\x18" "chat\r\x18" "new board\x18");
  bench.script.keys("ok");
  bench.runUntilIdle();

  EXPECT_NE(asked.find("Are you sure you wish to quit Rookline ? "), std::string::npos) << asked;
  EXPECT_EQ(afterNo, "The board frame was abandoned; the rest of it is not shown.");
  EXPECT_EQ(bench.board(1), "new board");
  EXPECT_EQ(bench.message(3), "chat");
  EXPECT_EQ(bench.message(4), "ok");
  EXPECT_EQ(bench.sent(), "ok") << "the Esc was neither shown nor sent";
}

// H on the modem-not-ready screen lets a call go whose other end stopped
// reading; the Remote answers the next call as it did the first.
TEST(RemoteNode, HangingUpOnTheModemNotReadyScreenAnswersAgain) {
  RemoteBench bench;
  bench.script.call([&] { bench.device.clearToSend = false; });
  bench.script.keys("a");
  bench.script.pause(5s);
  bench.script.key('h');
  bench.script.key(' ');
  bench.script.call([&] { bench.device.clearToSend = true; });
  bench.script.pause(5s);  // the answering set-up
  bench.script.keys("c");
  bench.runUntilIdle();
  EXPECT_EQ(bench.device.closes, 1) << "the modem was hung up";
  EXPECT_EQ(bench.sent(), "+++ATS0=1\rc") << "the rest dropped, then answering again";
}

// Looking at the keyboard services every source, so a byte can reach the
// receive buffer in the very pass that found the line empty; the terminal
// must show it rather than go to sleep with it waiting.
TEST(RemoteNode, ByteThatCameWhileTheKeyboardWasLookedAtIsShownBeforeSleeping) {
  RemoteBench bench;
  // Brings "x" to the line at the second servicing after it is armed: the
  // first is the wait that arms it, the second the next look at the keyboard.
  struct LateByte final : platform::EventSource {
    explicit LateByte(testing::MemoryDevice& d) : device(d) {}
    void service() override {
      if (countdown > 0 && --countdown == 0) device.arrive("x");
    }
    testing::MemoryDevice& device;
    int countdown = 0;
  } late(bench.device);
  bench.script.add(late);  // ahead of the port, which then reads "x" in the same round
  std::string shownBeforeSleeping = "unset";
  bench.script.call([&] { late.countdown = 2; });
  bench.script.call([&] { shownBeforeSleeping = bench.message(2); });
  bench.runUntilIdle();
  EXPECT_EQ(shownBeforeSleeping, "x");
}

TEST(RemoteNode, KeysShownAndSent) {
  RemoteBench bench;
  bench.script.keys("[e2e4");
  bench.script.extended(kF1);  // any extended key but F2 is a line end
  bench.script.key(8);
  bench.runUntilIdle();
  EXPECT_EQ(bench.sent(), "[e2e4\r\b");
  EXPECT_EQ(bench.message(2), "[e2e4");
  EXPECT_EQ(bench.station.console.cursorRow(), 3);
}

// Ctrl-X would open a frame at the Local Node (which shows it as text, but
// F3 or a board there could carry it on), and the yen and peseta signs are
// the colour codes: none of them is typed into the line.
TEST(RemoteNode, TypedFrameAndColourCodesAreNeitherShownNorSent) {
  RemoteBench bench;
  bench.script.keys("a\x18" "b\x9D\x9E" "c");
  bench.runUntilIdle();
  EXPECT_EQ(bench.sent(), "abc");
  EXPECT_EQ(bench.message(2), "abc");
}

// F2 draws the board the Board Window shows again at once, each piece in
// its side's new colour, even when both sides had one colour before.
TEST(RemoteNode, F2RedrawsTheBoardShownInTheNewColours) {
  RemoteBench bench;
  bench.station.config.whiteColour = 15;
  bench.station.config.blackColour = 15;
  std::uint8_t whiteBefore = 0, blackBefore = 0;
  bench.script.line(
      "\x18\x9EW\x9D"
      "B\x18");
  bench.script.keys("ab");
  bench.script.call([&] {
    whiteBefore = bench.boardAttr(1, 1);
    blackBefore = bench.boardAttr(2, 1);
  });
  bench.script.extended(kF2);
  bench.script.extended(kDown);
  bench.script.key(13);  // Blue for the white pieces
  for (int i = 0; i < 4; ++i) bench.script.extended(kDown);
  bench.script.key(13);  // Green for the black pieces
  bench.runUntilIdle();

  EXPECT_EQ(whiteBefore & 0x0F, 15);
  EXPECT_EQ(blackBefore & 0x0F, 15);
  EXPECT_EQ(bench.board(1), "WB");
  EXPECT_EQ(bench.boardAttr(1, 1) & 0x0F, 1);
  EXPECT_EQ(bench.boardAttr(2, 1) & 0x0F, 2);
  EXPECT_EQ(bench.message(2), "ab") << "the Message Window keeps what it showed";
  EXPECT_EQ(bench.sent(), "ab\r");
}

TEST(RemoteNode, F2ChangesOnlyThisStationsColours) {
  RemoteBench bench;
  bench.script.keys("ab");
  bench.script.extended(kF2);
  // Each picker starts on the colour in use (Yellow, Green).
  for (int i = 0; i < 3; ++i) bench.script.extended(kUp);
  bench.script.key(13);  // White for the white pieces
  bench.script.key(13);  // Green for the black pieces, as it was
  bench.script.line(
      "\x9E"
      "W\x9D"
      "B");
  bench.runUntilIdle();

  EXPECT_EQ(bench.station.config.whiteColour, 15);
  EXPECT_EQ(bench.station.config.blackColour, 2);
  std::ifstream file(bench.directory / "rookline.cfg", std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  EXPECT_EQ(content.str(), "1\r\n2400\r\nT\r\n\r\n2\r\n15\r\n");
  // The screen came back, F2 ended the line on both screens, and the codes
  // from the other station now map to the new colours.
  EXPECT_EQ(bench.screenText().find("Enter White Piece Color"), std::string::npos);
  EXPECT_EQ(bench.sent(), "ab\r");
  EXPECT_EQ(bench.message(2), "ab");
  EXPECT_EQ(bench.message(3), "WB");
  EXPECT_EQ(bench.messageAttr(1, 3) & 0x0F, 15);
  EXPECT_EQ(bench.messageAttr(2, 3) & 0x0F, 2);
}

TEST(RemoteNode, EscAnsweredNoLeavesEverythingAsItWas) {
  RemoteBench bench;
  std::string before;
  std::string asked;
  bench.script.keys("abc");
  bench.script.call([&] { before = bench.screenText(); });
  bench.script.key(27);
  bench.script.call([&] { asked = bench.screenText(); });
  bench.script.key(13);  // No is preselected
  bench.script.keys("d");
  bench.runUntilIdle();

  EXPECT_NE(asked.find("Are you sure you wish to quit Rookline ? "), std::string::npos);
  EXPECT_EQ(bench.message(2), "abcd");                          // the cursor went back after "abc"
  EXPECT_EQ(bench.messageAttr(4, 2), bench.messageAttr(3, 2));  // and the colour
  EXPECT_EQ(bench.sent(), "abcd");  // the Esc was neither shown nor sent
  EXPECT_TRUE(bench.station.port.portOpen());
}

TEST(RemoteNode, EscAnsweredYesHangsUpAndEnds) {
  RemoteBench bench;
  bench.script.key(27);
  bench.script.extended(kLeft);
  bench.script.key(13);
  bench.script.call([&] { bench.sent(); });  // only what the shut-down sends
  try {
    RunRemoteNode(bench.station);
    FAIL() << "Yes must end the program";
  } catch (const EndProgram& end) {
    EXPECT_EQ(end.exitCode, 0);
  }
  EXPECT_EQ(bench.sent(), "+++ATZ\rAT L0 S0=0 S7=30 V1 X4\r");
  EXPECT_FALSE(bench.station.port.portOpen());
  EXPECT_FALSE(bench.device.dtr);
  EXPECT_NE(bench.screenText().find("Closing communications port..."), std::string::npos);
}

}  // namespace
}  // namespace rookline::node
