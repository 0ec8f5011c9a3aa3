// Two real stations play over their built-in modems: the Remote answers,
// the Local dials it through its phone book, they chat both ways, play
// moves typed at either station, list the moves and take one back, and
// both quit with Esc. After every redraw the Remote's Board Window shows
// exactly what the Local's does.
#include <gtest/gtest.h>

#include "e2e/RunningStation.h"

namespace rookline::e2e {
namespace {

using PlayOverTheLine = TwoStations;

TEST_F(PlayOverTheLine, ChatMovesListBackAndQuit) {
  ASSERT_NO_FATAL_FAILURE(connect());
  RunningStation& local = *local_;
  RunningStation& remote = *remote_;

  // The Remote has no board until the Local sends one.
  ASSERT_TRUE(showBoard());
  EXPECT_TRUE(Contains(remote.screen().boardWindow(), "Online : Yes"));

  EXPECT_TRUE(chat(remote, local, "Hello from the Remote, ready when you are."));
  EXPECT_TRUE(chat(local, remote, "Hello back from the Local; you play White."));

  // Moves typed at both stations; each is carried out by the Local and
  // drawn on both. The first White move asks the Local for the names.
  Command(remote, "e2e4");
  ASSERT_NO_FATAL_FAILURE(enterNames("Ada", "Bert"));
  ASSERT_TRUE(boardsAgree(1, "E2E4"));
  Command(local, "e7e5");
  ASSERT_TRUE(boardsAgree(2, "E7E5"));
  Command(remote, "g1f3");
  ASSERT_TRUE(boardsAgree(2, "G1F3"));
  const std::u32string afterKnight = local.screen().boardWindow();
  Command(local, "b8c6");
  ASSERT_TRUE(boardsAgree(3, "B8C6"));
  EXPECT_TRUE(Contains(remote.screen().boardWindow(), "Player's Turn : Ada"));

  // The list, asked for at the Remote, stands in both Board Windows.
  Command(remote, "list");
  Screen last;
  ASSERT_TRUE(local.waitFor(
      [](const Screen& s) {
        const std::u32string board = s.boardWindow();
        return Contains(board, "Moves since") && Contains(board, "1  E2E4") &&
               Contains(board, "2  G1F3") && Contains(board, "B8C6");
      },
      RunningStation::kPatience, &last))
      << last.text();
  ASSERT_TRUE(remoteBoardMatchesLocal());

  // Taking back Black's knight puts the board where it stood after G1F3.
  Command(local, "back");
  ASSERT_TRUE(boardsAgree(2, "G1F3"));
  EXPECT_EQ(Printable(local.screen().boardWindow()), Printable(afterKnight));

  // A command that is no keyword and no move is answered on both stations.
  Command(remote, "helo");
  for (RunningStation* station : {&local, &remote})
    EXPECT_TRUE(station->waitForText("Those are not valid board coordinates.",
                                     RunningStation::kPatience, &last))
        << station->name() << ":\n"
        << last.text();

  // Esc at the Local asks first (the moves are in no saved file); Yes ends
  // it. The Remote hears the line drop, and ends after its question.
  EXPECT_EQ(quit(local, true), 0);
  EXPECT_TRUE(remote.waitForText("NO CARRIER", RunningStation::kPatience, &last)) << last.text();
  EXPECT_EQ(quit(remote, true), 0);
  for (RunningStation* station : {&local, &remote}) {
    EXPECT_TRUE(station->waitForText(kShellAfter, RunningStation::kPatience, &last))
        << station->name() << " left the terminal as:\n"
        << last.text();
    EXPECT_EQ(station->sttyAfter(), station->sttyBefore()) << station->name();
  }
}

// [list and Enter typed quickly at the Remote: the Enter reaches the Local
// with the command and holds the list there, while the Remote shows the
// list inside its frame and reads no keys. A key at the Local releases it.
TEST_F(PlayOverTheLine, AListHeldFromTheRemoteIsReleasedAtTheLocal) {
  ASSERT_NO_FATAL_FAILURE(connect());
  Command(*local_, "e2e4");
  ASSERT_NO_FATAL_FAILURE(enterNames("Ada", "Bert"));
  ASSERT_TRUE(boardsAgree(1, "E2E4"));

  remote_->type("[list\r");
  constexpr std::string_view kHold = "-- Strike another key to continue.";
  Screen last;
  ASSERT_TRUE(remote_->waitForText(kHold, RunningStation::kPatience, &last)) << last.text();
  local_->type(" ");
  ASSERT_TRUE(local_->waitFor([](const Screen& s) { return Contains(s.boardWindow(), "1  E2E4"); },
                              RunningStation::kPatience, &last))
      << last.text();
  ASSERT_TRUE(remoteBoardMatchesLocal());
  // Both go on: the Remote's keyboard is its own again.
  Command(*remote_, "e7e5");
  ASSERT_TRUE(boardsAgree(2, "E7E5"));
  EXPECT_EQ(quit(*local_, true), 0);  // the unsaved game: Yes
  EXPECT_EQ(quit(*remote_, true), 0);
}

// On the clock: both stations show both times and count the side to
// move's down, each by itself, and a fallen flag is called on both; no
// move is played after it.
TEST_F(PlayOverTheLine, ClocksCountDownOnBothStationsAndTheFlagIsCalledOnBoth) {
  local_->setEnvironment("ROOKLINE_CLOCK", "0.25");  // 15 s each
  ASSERT_NO_FATAL_FAILURE(connect());
  Command(*remote_, "e2e4");  // White at the far end
  ASSERT_NO_FATAL_FAILURE(enterNames("Ada", "Bert"));
  Screen last;
  for (RunningStation* station : {&*local_, &*remote_}) {
    ASSERT_TRUE(station->waitFor(
        [](const Screen& s) {
          const std::u32string board = s.boardWindow();
          return Contains(board, "Last Move : E2E4") && Contains(board, "Black's Time : 0:09.") &&
                 Contains(board, "White's Time : 0:1");
        },
        RunningStation::kPatience, &last))
        << station->name() << ":\n"
        << last.text();
  }
  for (RunningStation* station : {&*local_, &*remote_})
    ASSERT_TRUE(station->waitForText("Black's time is up.", RunningStation::kPatience, &last))
        << station->name() << ":\n"
        << last.text();
  EXPECT_TRUE(Contains(local_->screen().boardWindow(), "Black's Time : 0:00.0 stopped"));
  Command(*local_, "e7e5");
  ASSERT_TRUE(remote_->waitForText("The time is up: no move is played", RunningStation::kPatience,
                                   &last))
      << last.text();
  EXPECT_TRUE(Contains(local_->screen().boardWindow(), "Last Move : E2E4"));
  EXPECT_EQ(quit(*local_, true), 0);
  EXPECT_EQ(quit(*remote_, true), 0);
}

}  // namespace
}  // namespace rookline::e2e
