// Figures for two real stations on one machine, printed for the notes:
// - the CPU each station uses over ten seconds of a connected, idle call
//   (utime + stime from /proc/<pid>/stat);
// - over loopback, the time from the last key of a move typed at the
//   Remote to the new board standing complete in its Board Window, found
//   by reading the pane as fast as tmux answers (the resolution printed is
//   the cost of one read).
// The figures are printed, not judged; what the tests check is that the
// call stays up while idle and that every board arrives and matches.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "e2e/RunningStation.h"

namespace rookline::e2e {
namespace {

using Figures = TwoStations;

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

TEST_F(Figures, IdleCpuOverTenSeconds) {
  ASSERT_NO_FATAL_FAILURE(connect());
  ASSERT_TRUE(showBoard());
  // Let the screens settle before measuring.
  std::this_thread::sleep_for(seconds(1));

  const auto localBefore = local_->cpuTime();
  const auto remoteBefore = remote_->cpuTime();
  const auto started = Clock::now();
  std::this_thread::sleep_for(seconds(10));  // the measurement itself
  const auto elapsed = Clock::now() - started;
  const auto localUsed = local_->cpuTime() - localBefore;
  const auto remoteUsed = remote_->cpuTime() - remoteBefore;
  // /proc counts in clock ticks (10 ms on most kernels).
  std::printf(
      "[figures] idle, connected, %.1f s: Local %.0f ms CPU, Remote %.0f ms CPU (tick %.0f ms)\n",
      Milliseconds(elapsed) / 1000, Milliseconds(localUsed), Milliseconds(remoteUsed),
      1000.0 / double(sysconf(_SC_CLK_TCK)));
  RecordProperty("idle_cpu_ms_local", int(Milliseconds(localUsed)));
  RecordProperty("idle_cpu_ms_remote", int(Milliseconds(remoteUsed)));

  // The quiet line is still up and both still answer.
  for (RunningStation* station : {&*local_, &*remote_})
    EXPECT_FALSE(Contains(station->screen().messageWindow(), "NO CARRIER")) << station->name();
  EXPECT_TRUE(chat(*remote_, *local_, "still there after ten quiet seconds"));
}

TEST_F(Figures, MoveTypedAtTheRemoteToItsBoard) {
  ASSERT_NO_FATAL_FAILURE(connect());
  Command(*local_, KnightShuffle(0));  // White's first move asks for the names
  ASSERT_NO_FATAL_FAILURE(enterNames("Ada", "Bert"));
  ASSERT_TRUE(boardsAgree(MoveNumberAfter(1), KnightShuffle(0)));

  constexpr int kMoves = 21;
  std::vector<double> delays;
  std::vector<double> reads;
  for (int halfMove = 1; halfMove <= kMoves; ++halfMove) {
    const std::string move = KnightShuffle(halfMove);
    const int moveNumber = MoveNumberAfter(halfMove + 1);
    Command(*remote_, move);
    const auto typed = Clock::now();  // the last key is in the Remote's terminal
    const auto deadline = typed + RunningStation::kPatience;
    bool shown = false;
    int readsMade = 0;
    while (!shown && Clock::now() < deadline) {
      shown = BoardShows(remote_->screen(), moveNumber, move);
      ++readsMade;
    }
    const auto took = Clock::now() - typed;
    ASSERT_TRUE(shown) << "move " << move << " never stood in the Remote's Board Window";
    delays.push_back(Milliseconds(took));
    reads.push_back(Milliseconds(took) / readsMade);
    ASSERT_TRUE(remoteBoardMatchesLocal());
  }
  std::sort(delays.begin(), delays.end());
  std::sort(reads.begin(), reads.end());
  const double median = delays[delays.size() / 2];
  std::printf(
      "[figures] move typed at the Remote to its board, %d moves over loopback: median %.1f ms, "
      "min %.1f ms, max %.1f ms (one read of the pane: %.1f ms)\n",
      kMoves, median, delays.front(), delays.back(), reads[reads.size() / 2]);
  RecordProperty("move_to_board_median_us", int(median * 1000));
}

}  // namespace
}  // namespace rookline::e2e
