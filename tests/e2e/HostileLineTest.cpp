// A peer on the line that is no station, or behaves as none would: it
// opens a command or a frame and sends nothing more, hides colour codes in
// a command, stops reading, plants escape sequences for the screen capture,
// rings the bell 200,000 times. The player is never locked out, nothing
// typed becomes an in-band code, and the terminal is left alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "e2e/LinePeers.h"
#include "e2e/RunningStation.h"

namespace rookline::e2e {
namespace {

constexpr Clock::duration kEscAnswered = seconds(3);  // a second, and room for a busy machine

class HostileLine : public TwoStations {
 protected:
  // The Local places a call that the test answers: the peer's socket, the
  // call up (CONNECT shown).
  Socket localCallsAPeer(Listener& answerer) {
    local_->addToPhoneBook({"5550000", answerer.port()});
    local_->start();
    local_->choose(Role::Local);
    dial("5550000");
    Socket call = answerer.accept(RunningStation::kPatience);
    EXPECT_TRUE(call.isOpen());
    Screen last;
    EXPECT_TRUE(local_->waitForText("CONNECT", RunningStation::kPatience, &last)) << last.text();
    return call;
  }
  // The test calls the Remote, which answers.
  Socket peerCallsTheRemote() {
    remote_->start();
    remote_->choose(Role::Remote);
    Socket caller = ConnectLoopback(remote_->listenPort(), RunningStation::kPatience);
    EXPECT_TRUE(caller.isOpen());
    Screen last;
    EXPECT_TRUE(remote_->waitForText("CONNECT", RunningStation::kPatience, &last)) << last.text();
    return caller;
  }
  // White's first move at the Local, names and all.
  void firstMove() {
    Command(*local_, "e2e4");
    ASSERT_NO_FATAL_FAILURE(enterNames("Ada", "Bert"));
    Screen last;
    ASSERT_TRUE(local_->waitFor([](const Screen& s) { return BoardShows(s, 1, "E2E4"); },
                                RunningStation::kPatience, &last))
        << last.text();
  }
  // Esc brings the quit question in time, and No goes back to the game.
  void escIsAnswered(RunningStation& station) {
    const auto pressed = Clock::now();
    station.press({"Escape"});
    Screen last;
    ASSERT_TRUE(station.waitForText("Verify", kEscAnswered, &last))
        << station.name() << ": Esc not answered:\n"
        << last.text();
    std::printf("[figures] %s: Esc answered in %.0f ms\n", station.name().c_str(),
                std::chrono::duration<double, std::milli>(Clock::now() - pressed).count());
    station.press({"Enter"});  // No
  }
};

TEST_F(HostileLine, EscAtTheLocalAbandonsACommandThePeerNeverEnds) {
  Listener answerer;
  Socket peer = localCallsAPeer(answerer);
  ASSERT_NO_FATAL_FAILURE(firstMove());
  ASSERT_TRUE(peer.sendAll("[", RunningStation::kPatience));
  Screen last;
  ASSERT_TRUE(local_->waitFor([](const Screen& s) { return Contains(s.messageWindow(), "["); },
                              RunningStation::kPatience, &last))
      << last.text();
  ASSERT_NO_FATAL_FAILURE(escIsAnswered(*local_));
  EXPECT_TRUE(local_->waitForText("The other station's command was abandoned.",
                                  RunningStation::kPatience, &last))
      << last.text();
  // The keyboard is the player's again.
  Command(*local_, "e7e5");
  EXPECT_TRUE(local_->waitFor([](const Screen& s) { return BoardShows(s, 2, "E7E5"); },
                              RunningStation::kPatience, &last))
      << last.text();
  EXPECT_EQ(quit(*local_, true), 0);
  EXPECT_TRUE(peer.waitClosed(RunningStation::kPatience)) << "the Local hung up";
}

TEST_F(HostileLine, EscAtTheRemoteAbandonsAFrameThePeerNeverEnds) {
  Socket peer = peerCallsTheRemote();
  ASSERT_TRUE(peer.sendAll("\x18half a board", RunningStation::kPatience));
  Screen last;
  ASSERT_TRUE(remote_->waitFor(
      [](const Screen& s) { return Contains(s.boardWindow(), "half a board"); },
      RunningStation::kPatience, &last))
      << last.text();
  ASSERT_NO_FATAL_FAILURE(escIsAnswered(*remote_));
  EXPECT_TRUE(remote_->waitForText("The board frame was abandoned", RunningStation::kPatience,
                                   &last))
      << last.text();
  // The rest of that frame is dropped; what comes after it shows.
  ASSERT_TRUE(peer.sendAll("REMAINDER\x18" "after the frame\r", RunningStation::kPatience));
  EXPECT_TRUE(remote_->waitFor(
      [](const Screen& s) { return Contains(s.messageWindow(), "after the frame"); },
      RunningStation::kPatience, &last))
      << last.text();
  EXPECT_FALSE(last.contains("REMAINDER")) << last.text();
  remote_->type("typed");
  EXPECT_EQ(peer.receive(5, RunningStation::kPatience), "typed");
  EXPECT_EQ(quit(*remote_, true), 0);
}

// A peer that sends [over] 500 times (2,500 bytes at once) cannot keep the
// Local Player answering "Abandon the current game ?": Enter answers each
// question, and once Esc has been pressed in the second, its answer holds
// the line; Esc then brings the quit question, and the game is still there.
TEST_F(HostileLine, AStormOfOverLetsTheLocalPlayerReachTheQuitQuestion) {
  Listener answerer;
  Socket peer = localCallsAPeer(answerer);
  ASSERT_NO_FATAL_FAILURE(firstMove());
  std::string storm;
  for (int i = 0; i < 500; ++i) storm += "[over";
  ASSERT_TRUE(peer.sendAll(storm, RunningStation::kPatience));
  // The n-th question is up: its command shown, its box drawn.
  const auto questionUp = [&](std::size_t n) {
    const std::u32string over = FromUtf8("[over]");
    Screen last;
    const bool up = local_->waitFor(
        [&](const Screen& s) {
          const std::u32string window = s.messageWindow();
          std::size_t count = 0;
          for (std::size_t at = window.find(over); at != std::u32string::npos;
               at = window.find(over, at + 1))
            ++count;
          return count >= n && s.contains("Abandon the current game ?");
        },
        RunningStation::kPatience, &last);
    EXPECT_TRUE(up) << "question " << n << ":\n" << last.text();
    return up;
  };
  ASSERT_TRUE(questionUp(1));
  local_->press({"Enter"});  // No
  ASSERT_TRUE(questionUp(2));
  local_->press({"Escape"});  // a Yes/No box takes no Esc
  // Taken on its own, not as Alt with the Enter after it.
  std::this_thread::sleep_for(milliseconds(600));
  local_->press({"Enter"});  // No, and the line waits
  Screen last;
  ASSERT_TRUE(local_->waitForText("The other station's commands wait", RunningStation::kPatience,
                                  &last))
      << last.text();
  EXPECT_TRUE(BoardShows(last, 1, "E2E4")) << "every question was answered No:\n" << last.text();
  local_->press({"Escape"});
  ASSERT_TRUE(local_->waitForText("Are you sure you wish to abandon the unsaved game ?",
                                  kEscAnswered, &last))
      << last.text();
  local_->press({"Left"});  // Yes
  local_->press({"Enter"});
  EXPECT_EQ(local_->waitForExit(), 0);
  EXPECT_TRUE(peer.waitClosed(RunningStation::kPatience)) << "the Local hung up";
}

// "[", 30 colour codes and a keyword used to take 29 seconds: each colour
// code held the command a second.
TEST_F(HostileLine, ColourCodesInACommandFromTheLineDoNotStallTheLocal) {
  Listener answerer;
  Socket peer = localCallsAPeer(answerer);
  const auto sent = Clock::now();
  ASSERT_TRUE(peer.sendAll("[" + std::string(30, '\x9D') + "show", RunningStation::kPatience));
  Screen last;
  EXPECT_TRUE(local_->waitForText("show]", seconds(5), &last)) << last.text();
  std::printf("[figures] a command behind 30 colour codes ran after %.0f ms\n",
              std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
  EXPECT_EQ(quit(*local_, false), 0);
}

// A peer that stops reading: the Local's output backs up until its modem
// takes no more, and the modem-not-ready screen comes up. H lets the call
// go; the game goes on off line.
TEST_F(HostileLine, AFullLineCanBeHungUpAndTheGameGoesOn) {
  Listener answerer;
  Socket peer = localCallsAPeer(answerer);
  ASSERT_NO_FATAL_FAILURE(firstMove());
  // Each [show] sends the whole board back (about 900 bytes); the peer
  // reads none of it. 10,000 of them outgrow the Local's socket buffer
  // (the kernel lets it grow to 4 MB) and its modem's.
  std::string commands;
  for (int i = 0; i < 10'000; ++i) commands += "[show";
  ASSERT_TRUE(peer.sendAll(commands, RunningStation::kPatience));
  Screen last;
  ASSERT_TRUE(local_->waitForText("Your modem is not ready", seconds(60), &last)) << last.text();
  local_->type("h");
  ASSERT_TRUE(local_->waitForText("The line is hung up", RunningStation::kPatience, &last))
      << last.text();
  local_->type(" ");
  EXPECT_TRUE(peer.waitClosed(RunningStation::kPatience)) << "the modem hung up";
  Command(*local_, "e7e5");
  EXPECT_TRUE(local_->waitFor([](const Screen& s) { return BoardShows(s, 2, "E7E5"); },
                              RunningStation::kPatience, &last))
      << last.text();
  EXPECT_FALSE(last.contains("Your modem is not ready")) << last.text();
  ASSERT_NO_FATAL_FAILURE(expectSavedGame("kept", {"E2E4", "E7E5"}));
  EXPECT_EQ(quit(*local_, true), 0);
}

// Ctrl-X typed at the Local would open a frame at the other station and
// hold its keyboard; the yen and peseta signs are the colour codes.
TEST_F(HostileLine, FrameAndColourCodesTypedAtTheLocalNeverReachTheLine) {
  Listener answerer;
  Socket peer = localCallsAPeer(answerer);
  local_->type("a");
  local_->press({"C-x"});
  local_->type("b\xC2\xA5\xE2\x82\xA7" "c\r");  // ¥ and ₧
  // (A board the call brought may come first, framed.)
  const std::string got = peer.receive(1 << 16, seconds(2));
  EXPECT_TRUE(got.ends_with("abc\r")) << ::testing::PrintToString(got);
  EXPECT_EQ(std::count(got.begin(), got.end(), '\x18') % 2, 0) << ::testing::PrintToString(got);
  EXPECT_EQ(quit(*local_, false), 0);
}

// A peer plants terminal escape sequences on the Local's screen through the
// chat and has [disk] copy the screen: the capture must not act on the
// terminal that shows it later.
TEST_F(HostileLine, EscapeSequencesPlantedInTheChatNeverReachTheCapture) {
  Listener answerer;
  Socket peer = localCallsAPeer(answerer);
  // (No '[' in it: that would open a command.)
  const std::string planted =
      "\x1b]52;c;b3duZWQ=\x07\x1b]2;owned\x1b\\\x1b" "c\x9b" "2J\x90+q\x9c\r";
  ASSERT_TRUE(peer.sendAll(planted + "[disk", RunningStation::kPatience));
  const auto capture = local_->directory() / "rookline.scr";
  const auto deadline = Clock::now() + RunningStation::kPatience;
  while (!std::filesystem::exists(capture) && Clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(25));
  Screen last;
  ASSERT_TRUE(local_->waitForText("disk]", RunningStation::kPatience, &last)) << last.text();
  const std::string file = ReadFile(capture);
  ASSERT_EQ(file.size(), 2050u);
  EXPECT_NE(file.find("]52;c;b3duZWQ="), std::string::npos) << "the chat is in the capture";
  for (const char acting : {'\x1b', '\x07', '\x9b', '\x9c', '\x90', '\x9d'})
    EXPECT_EQ(file.find(acting), std::string::npos) << int(static_cast<unsigned char>(acting));
  EXPECT_EQ(quit(*local_, false), 0);
}

// 200,000 bells from the line ring the terminal a few times, not 200,000.
TEST_F(HostileLine, AFloodOfBellsRingsTheTerminalAFewTimes) {
  Socket peer = peerCallsTheRemote();
  const auto output = base_ / "remote-terminal-output";
  remote_->recordOutput(output);
  ASSERT_TRUE(peer.sendAll(std::string(200'000, '\a') + "end of the bells\r",
                           RunningStation::kPatience));
  Screen last;
  ASSERT_TRUE(remote_->waitForText("end of the bells", RunningStation::kPatience, &last))
      << last.text();
  const std::string shown = ReadFile(output);
  const auto bells = std::count(shown.begin(), shown.end(), '\a');
  std::printf("[figures] 200000 BEL bytes from the line: %ld terminal bells\n", long(bells));
  EXPECT_GE(bells, 1);
  EXPECT_LE(bells, 20);
  EXPECT_EQ(quit(*remote_, true), 0);
}

// A FIFO where the phone book should be held [dial] in open() for good,
// deaf to SIGTERM. It is refused at once, and a signal ends the run.
TEST_F(HostileLine, AFifoForThePhoneBookHoldsNothing) {
  local_->start();
  local_->choose(Role::Local);
  const auto book = local_->directory() / "rookline.dir";
  std::filesystem::remove(book);
  ASSERT_EQ(::mkfifo(book.c_str(), 0600), 0);
  Command(*local_, "dial");
  Screen last;
  ASSERT_TRUE(local_->waitForText("Number : ", RunningStation::kPatience, &last)) << last.text();
  local_->type("5551234");
  local_->press({"Enter"});
  const bool dialled = local_->waitFor(
      [](const Screen& s) { return !s.contains("Number : ") && BoardShows(s, 1, ""); },
      RunningStation::kPatience, &last);
  EXPECT_TRUE(dialled) << "the dial is stuck:\n" << last.text();
  local_->signal(SIGTERM);
  const auto code = local_->waitForExit(seconds(10));
  if (!code) killOutright(*local_);  // a station stuck in open() ends no other way
  EXPECT_EQ(code, 128 + SIGTERM);
  EXPECT_EQ(local_->sttyAfter(), local_->sttyBefore());
}

}  // namespace
}  // namespace rookline::e2e
