// Two stations play 500 half-moves (two games of 250: the history holds
// 150 moves a game) typed at both of them, with chat and LIST between the
// moves. After every redraw the Remote's Board Window equals the Local's;
// every chat line typed at either station arrives whole at the other.
// Elapsed time, resident memory at the start and the end and the bytes
// typed are printed.
#include <gtest/gtest.h>

#include <cstdio>

#include "e2e/RunningStation.h"

namespace rookline::e2e {
namespace {

constexpr int kGames = 2;
constexpr int kHalfMovesAGame = 250;
constexpr int kChatEvery = 10;  // half-moves
constexpr int kListEvery = 50;

using Soak = TwoStations;

TEST_F(Soak, FiveHundredHalfMovesWithChatAndLists) {
  ASSERT_NO_FATAL_FAILURE(connect());
  const auto started = Clock::now();
  const long localStart = local_->residentKb();
  const long remoteStart = remote_->residentKb();
  std::size_t typedAtLocal = 0;
  std::size_t typedAtRemote = 0;
  const auto typeAt = [&](RunningStation& station, const std::string& text) {
    station.type(text);
    (&station == &*local_ ? typedAtLocal : typedAtRemote) += text.size();
  };

  int chats = 0;
  int lists = 0;
  for (int game = 1; game <= kGames; ++game) {
    if (game > 1) {
      // A new game: OVER at the Local, Yes to its question.
      typeAt(*local_, "[over");
      Screen last;
      ASSERT_TRUE(local_->waitForText("Abandon the current game", RunningStation::kPatience, &last))
          << last.text();
      local_->press({"Left"});
      local_->press({"Enter"});
      ASSERT_TRUE(boardsAgree(1, ""));
    }
    for (int halfMove = 0; halfMove < kHalfMovesAGame; ++halfMove) {
      // White's moves typed at the Remote, Black's at the Local.
      RunningStation& mover = halfMove % 2 == 0 ? *remote_ : *local_;
      const std::string move = KnightShuffle(halfMove);
      typeAt(mover, "[" + move);
      if (halfMove == 0) {
        ASSERT_NO_FATAL_FAILURE(enterNames("Ada " + std::to_string(game), "Bert"));
      }
      ASSERT_TRUE(boardsAgree(MoveNumberAfter(halfMove + 1), move))
          << "game " << game << ", half-move " << halfMove + 1;

      const int played = halfMove + 1;
      if (played % kChatEvery == 0) {
        RunningStation& from = chats % 2 == 0 ? *local_ : *remote_;
        RunningStation& to = chats % 2 == 0 ? *remote_ : *local_;
        const std::string text = "chat " + std::to_string(++chats) + " from the " + from.name() +
                                 ": the quick brown fox jumps over the lazy dog";
        ASSERT_TRUE(chat(from, to, text));
        (&from == &*local_ ? typedAtLocal : typedAtRemote) += text.size() + 1;
      }
      if (played % kListEvery == 0) {
        RunningStation& asker = lists++ % 2 == 0 ? *remote_ : *local_;
        typeAt(asker, "[list");
        // The last line of the list: White's half of the current move
        // (KnightShuffle is White's on even half-moves).
        const int lastLine = MoveNumberAfter(played - 1);
        const std::string wanted =
            std::to_string(lastLine) + "  " + KnightShuffle(2 * (lastLine - 1));
        Screen last;
        ASSERT_TRUE(local_->waitFor(
            // (A long list has scrolled its heading away.)
            [&](const Screen& s) { return Contains(s.boardWindow(), wanted); },
            RunningStation::kPatience, &last))
            << "no list ending with " << wanted << ":\n"
            << last.text();
        ASSERT_TRUE(remoteBoardMatchesLocal());
      }
    }
  }

  const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
  const long localEnd = local_->residentKb();
  const long remoteEnd = remote_->residentKb();
  std::printf(
      "[figures] soak: %d half-moves, %d chat lines, %d lists in %.1f s; typed %zu bytes at the "
      "Local and %zu at the Remote, all arrived; resident kB Local %ld -> %ld, Remote %ld -> %ld\n",
      kGames * kHalfMovesAGame, chats, lists, elapsed, typedAtLocal, typedAtRemote, localStart,
      localEnd, remoteStart, remoteEnd);
  RecordProperty("soak_seconds", int(elapsed));
  RecordProperty("soak_rss_kb_local_start", int(localStart));
  RecordProperty("soak_rss_kb_local_end", int(localEnd));
  RecordProperty("soak_rss_kb_remote_start", int(remoteStart));
  RecordProperty("soak_rss_kb_remote_end", int(remoteEnd));

  EXPECT_EQ(quit(*local_, true), 0);  // the unsaved game: Yes
  EXPECT_EQ(quit(*remote_, true), 0);
}

}  // namespace
}  // namespace rookline::e2e
