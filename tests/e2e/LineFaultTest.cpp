// Faults on the line between two real stations: the other station killed
// in the middle of a board frame, of a command being collected and of a
// move list; a flood of random bytes at full speed; the other side silent
// for a long time. In each case the station that is left does not hang, Esc
// still ends it in order with exit code 0, and the Local Node's game is
// whole: it saves to a record that loads back with every move played.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "e2e/LinePeers.h"
#include "e2e/RunningStation.h"

namespace rookline::e2e {
namespace {

constexpr std::string_view kHold = "-- Strike another key to continue.";

class LineFaults : public TwoStations {
 protected:
  // Connected, White's first move played (names entered) and drawn on both.
  void connectAndOpen() {
    ASSERT_NO_FATAL_FAILURE(connect());
    Command(*local_, "e2e4");
    ASSERT_NO_FATAL_FAILURE(enterNames("Ada", "Bert"));
    ASSERT_TRUE(boardsAgree(1, "E2E4"));
  }
  // The station that is left heard the line drop. (A Remote inside a frame
  // draws what came before the hang-up, the modem's word included, in the
  // Board Window before it leaves the frame.)
  void expectNoCarrier(RunningStation& station) {
    Screen last;
    EXPECT_TRUE(station.waitForText("NO CARRIER", RunningStation::kPatience, &last))
        << station.name() << ":\n"
        << last.text();
  }
  // The Local goes on: a move typed there is played, and the game saves
  // whole; then Esc, the saved-game question, Yes: exit 0.
  void localGoesOnAndEnds(std::vector<std::string> moves, const std::string& next) {
    Command(*local_, next);
    moves.push_back(next);
    Screen last;
    const int number = MoveNumberAfter(int(moves.size()));
    ASSERT_TRUE(local_->waitFor([&](const Screen& s) { return BoardShows(s, number, next); },
                                RunningStation::kPatience, &last))
        << last.text();
    ASSERT_NO_FATAL_FAILURE(expectSavedGame("intact", moves));
    EXPECT_EQ(quit(*local_, true), 0);
  }
};

TEST_F(LineFaults, LocalKilledInTheMiddleOfABoardFrame) {
  // The Local reaches the Remote through a tap that can hold a frame
  // half-way, as a slow line would have it when the Local dies.
  LineTap tap(remote_->listenPort());
  local_->addToPhoneBook({"5550000", tap.port()});
  remote_->start();
  local_->start();
  remote_->choose(Role::Remote);
  local_->choose(Role::Local);
  ASSERT_NO_FATAL_FAILURE(dial("5550000"));
  ASSERT_TRUE(remote_->waitForText("CONNECT"));
  ASSERT_TRUE(showBoard());

  tap.holdInFrame(200);
  Command(*local_, "show");
  ASSERT_TRUE(tap.waitHolding(RunningStation::kPatience));
  Screen last;
  ASSERT_TRUE(remote_->waitFor(
      [](const Screen& s) {
        const auto board = s.boardWindow();
        return Contains(board, "Black") && !Contains(board, "White Player");
      },
      RunningStation::kPatience, &last))
      << "no half board at the Remote:\n"
      << last.text();

  ASSERT_NO_FATAL_FAILURE(killOutright(*local_));
  ASSERT_TRUE(tap.waitFinished(RunningStation::kPatience));
  // The Remote leaves the frame: its Message Window hears the line drop
  // and its keyboard answers again.
  expectNoCarrier(*remote_);
  EXPECT_EQ(quit(*remote_, true), 0);
}

TEST_F(LineFaults, RemoteKilledWhileTheLocalCollectsItsCommand) {
  ASSERT_NO_FATAL_FAILURE(connectAndOpen());
  remote_->type("[e7");
  Screen last;
  ASSERT_TRUE(local_->waitFor([](const Screen& s) { return Contains(s.messageWindow(), "[e7 "); },
                              RunningStation::kPatience, &last))
      << last.text();
  ASSERT_NO_FATAL_FAILURE(killOutright(*remote_));
  // The half command is dropped with the line; the Local's keyboard is its
  // own again.
  expectNoCarrier(*local_);
  localGoesOnAndEnds({"E2E4"}, "E7E5");
}

TEST_F(LineFaults, RemoteKilledWhileItsByteHoldsTheMoveList) {
  ASSERT_NO_FATAL_FAILURE(connectAndOpen());
  // The Enter reaches the Local with the command and holds the list there.
  remote_->type("[list\r");
  Screen last;
  ASSERT_TRUE(local_->waitForText(kHold, RunningStation::kPatience, &last)) << last.text();
  ASSERT_TRUE(remote_->waitForText(kHold, RunningStation::kPatience, &last)) << last.text();
  ASSERT_NO_FATAL_FAILURE(killOutright(*remote_));
  // The list finishes and the Local goes on.
  ASSERT_TRUE(local_->waitFor([](const Screen& s) { return Contains(s.boardWindow(), "1  E2E4"); },
                              RunningStation::kPatience, &last))
      << last.text();
  expectNoCarrier(*local_);
  localGoesOnAndEnds({"E2E4"}, "E7E5");
}

TEST_F(LineFaults, LocalKilledWhileItHoldsTheMoveList) {
  ASSERT_NO_FATAL_FAILURE(connectAndOpen());
  // A key typed with the command holds the list at the Local; the Remote is
  // inside the list's frame, reading only the line.
  local_->type("[listx");
  Screen last;
  ASSERT_TRUE(remote_->waitForText(kHold, RunningStation::kPatience, &last)) << last.text();
  ASSERT_NO_FATAL_FAILURE(killOutright(*local_));
  expectNoCarrier(*remote_);
  EXPECT_EQ(quit(*remote_, true), 0);
}

// How long a flood runs before the station is asked to do its work under it.
constexpr Clock::duration kFloodTime = seconds(5);

TEST_F(LineFaults, FloodOfRandomBytesIntoTheRemote) {
  remote_->start();
  remote_->choose(Role::Remote);
  // A caller that is no station: it dials in, waits to be answered and
  // blasts bytes.
  Socket caller = ConnectLoopback(remote_->listenPort(), RunningStation::kPatience);
  ASSERT_TRUE(caller.isOpen());
  ASSERT_TRUE(remote_->waitForText("CONNECT"));
  const long residentBefore = remote_->residentKb();
  const auto started = Clock::now();
  Flood flood(std::move(caller), 20240611, FloodBytes::Any);
  std::this_thread::sleep_for(kFloodTime);  // the flood runs; nothing is waited for
  EXPECT_FALSE(flood.broken()) << "the Remote hung up under the flood";
  const long residentAfter = remote_->residentKb();
  // Under the flood, Esc still asks and Yes still ends the program.
  EXPECT_EQ(quit(*remote_, true), 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  flood.stop();
  std::printf(
      "[figures] flood into the Remote: %.1f MB in %.1f s (%.2f MB/s taken); resident %ld kB "
      "before, %ld kB after %.0f s\n",
      double(flood.bytesSent()) / 1e6, seconds, double(flood.bytesSent()) / 1e6 / seconds,
      residentBefore, residentAfter, std::chrono::duration<double>(kFloodTime).count());
  EXPECT_GT(flood.bytesSent(), 0u);
}

TEST_F(LineFaults, FloodOfRandomBytesIntoTheLocal) {
  // A station that is no station answers the Local's call and blasts bytes.
  // The bytes hold no whole command, so the game may not change.
  Listener answerer;
  local_->addToPhoneBook({"5550000", answerer.port()});
  local_->start();
  local_->choose(Role::Local);
  Command(*local_, "e2e4");  // played before the call: nothing goes out yet
  ASSERT_NO_FATAL_FAILURE(enterNames("Ada", "Bert"));
  Command(*local_, "e7e5");
  Screen last;
  ASSERT_TRUE(local_->waitFor([](const Screen& s) { return BoardShows(s, 2, "E7E5"); },
                              RunningStation::kPatience, &last))
      << last.text();
  ASSERT_NO_FATAL_FAILURE(dial("5550000"));
  Socket call = answerer.accept(RunningStation::kPatience);
  ASSERT_TRUE(call.isOpen());
  ASSERT_TRUE(local_->waitForText("CONNECT", RunningStation::kPatience, &last)) << last.text();

  const long residentBefore = local_->residentKb();
  const auto started = Clock::now();
  Flood flood(std::move(call), 19911203, FloodBytes::NoCommands);
  std::this_thread::sleep_for(kFloodTime);  // the flood runs; nothing is waited for
  EXPECT_FALSE(flood.broken()) << "the Local hung up under the flood";
  const long residentAfter = local_->residentKb();
  // Under the flood the game saves whole, and Esc ends the program.
  ASSERT_NO_FATAL_FAILURE(expectSavedGame("flooded", {"E2E4", "E7E5"}));
  EXPECT_EQ(quit(*local_, true), 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  flood.stop();
  std::printf(
      "[figures] flood into the Local: %.1f MB in %.1f s (%.2f MB/s taken), %.1f kB sent back; "
      "resident %ld kB before, %ld kB after %.0f s\n",
      double(flood.bytesSent()) / 1e6, seconds, double(flood.bytesSent()) / 1e6 / seconds,
      double(flood.bytesReceived()) / 1e3, residentBefore, residentAfter,
      std::chrono::duration<double>(kFloodTime).count());
  EXPECT_GT(flood.bytesSent(), 0u);
}

// ROOKLINE_E2E_SILENCE_SECONDS sets the silence (60 s by default; longer
// by hand).
Clock::duration SilenceTime() {
  const char* text = std::getenv("ROOKLINE_E2E_SILENCE_SECONDS");
  const int seconds = text != nullptr ? std::atoi(text) : 60;
  return std::chrono::seconds(seconds > 0 ? seconds : 60);
}

TEST_F(LineFaults, OtherSideSilentForAMinuteInsideAFrame) {
  ASSERT_NO_FATAL_FAILURE(connectAndOpen());
  // The Local holds a list: the Remote waits inside its frame, and the line
  // carries nothing, for the whole silence. What the Remote's player types
  // meanwhile waits for the frame to end.
  local_->type("[listx");
  Screen last;
  ASSERT_TRUE(remote_->waitForText(kHold, RunningStation::kPatience, &last)) << last.text();
  const std::string typed = "typed during the silence, all of it";
  remote_->type(typed);
  const auto localCpu = local_->cpuTime();
  const auto remoteCpu = remote_->cpuTime();
  const Clock::duration silence = SilenceTime();
  std::this_thread::sleep_for(silence);  // the fault under test: nothing happens
  std::printf("[figures] %.0f s of silence: Local %.0f ms CPU, Remote %.0f ms CPU\n",
              std::chrono::duration<double>(silence).count(),
              std::chrono::duration<double, std::milli>(local_->cpuTime() - localCpu).count(),
              std::chrono::duration<double, std::milli>(remote_->cpuTime() - remoteCpu).count());

  // The call is still up; the Local's key releases the list, the Remote
  // leaves the frame and its typing arrives whole.
  for (RunningStation* station : {&*local_, &*remote_})
    EXPECT_FALSE(Contains(station->screen().messageWindow(), "NO CARRIER")) << station->name();
  local_->type("y");
  ASSERT_TRUE(remoteBoardMatchesLocal());
  EXPECT_TRUE(local_->waitFor([&](const Screen& s) { return Contains(s.messageWindow(), typed); },
                              RunningStation::kPatience, &last))
      << last.text();
  Command(*remote_, "e7e5");
  ASSERT_TRUE(boardsAgree(2, "E7E5"));
  ASSERT_NO_FATAL_FAILURE(expectSavedGame("silent", {"E2E4", "E7E5"}));
  EXPECT_EQ(quit(*local_, true), 0);
  EXPECT_EQ(quit(*remote_, true), 0);
}

}  // namespace
}  // namespace rookline::e2e
