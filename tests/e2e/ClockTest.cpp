// The chess clock between two real stations over a line of known rate and
// delay (a relay between their built-in modems): 40 half-moves, the Remote
// playing White and the Local Black, each thought for exactly 1.00 s from
// when the board was whole before the player (delivered at the Remote; on
// the line, and so on the screen, at the Local). The relay's log tells both
// moments and when each command's first byte left its station. The Local
// is told the line's rate and delay; the clocks it saves beside the game
// must then be what the rule says, start minus thinking plus increments,
// the Remote's to within 50 ms (the Local's within 100 ms, see below),
// where a clock that ignored the line would be seconds off.
#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>

#include "e2e/LinePeers.h"
#include "e2e/RunningStation.h"
#include "files/ClockFile.h"
#include "files/SavedGameRecord.h"
#include "support/LineRelay.h"

namespace rookline::e2e {
namespace {

using testing::Direction;
using testing::LineRelay;
using testing::LineShape;
using testing::TimedTurn;
using testing::TimedTurns;

constexpr int kHalfMoves = 40;
constexpr milliseconds kThinking{1000};
constexpr milliseconds kLineDelay{100};  // one way
constexpr int kLineRate = 9600;
constexpr std::string_view kControl = "5+3";
constexpr milliseconds kStart = std::chrono::minutes(5);
constexpr milliseconds kIncrement{3000};
// The far player's clock is held to 50 ms: the relay sees the Remote's
// board arrive and its command leave. The Local player's own board and
// keys the test sees only as the Local puts them on the line, which it
// does at its next wait, after its other work (the game kept on disk):
// tens of milliseconds apart from what its screen and keyboard did, turn
// by turn, on a busy machine. So that clock is held to twice as much.
constexpr milliseconds kFarTolerance{50};
constexpr milliseconds kLocalTolerance{100};

long long Ms(Clock::duration d) {
  return std::chrono::duration_cast<milliseconds>(d).count();
}
double ExactMs(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The Local dials the relay, which calls the Remote: the line between them
// has the rate and delay the Local is told of.
class ClockOverARelay : public TwoStations {
 protected:
  void SetUp() override {
    TwoStations::SetUp();
    relay_.emplace(remote_->listenPort(), LineShape{kLineRate, kLineDelay});
    local_.emplace(*tmux_, base_ / "local", "local", FreeLoopbackPort(),
                   std::vector<PhoneBookEntry>{{std::string(kRemoteNumber), relay_->port()}});
    local_->setEnvironment("ROOKLINE_CLOCK", std::string(kControl));
    local_->setEnvironment("ROOKLINE_LINE_RATE", std::to_string(kLineRate));
    local_->setEnvironment("ROOKLINE_LINE_DELAY", std::to_string(kLineDelay.count()));
  }

  std::optional<LineRelay> relay_;
};

TEST_F(ClockOverARelay, FortyHalfMovesOfOneSecondEachAreChargedToTheMillisecond) {
  ASSERT_NO_FATAL_FAILURE(connect());
  TimedTurns turns(*relay_, [this](bool atRemote, const std::string& text) {
    (atRemote ? *remote_ : *local_).type(text);
  });
  // The board the Local draws as the call comes up is the first one on
  // the line, and starts White's clock. (The two screens' clocks tick
  // apart, so boards are compared by their panels, not cell for cell.)
  Screen last;

  std::vector<TimedTurn> played;
  for (int i = 0; i < kHalfMoves; ++i) {
    std::string move = KnightShuffle(i);
    for (char& c : move) c = char(std::tolower(static_cast<unsigned char>(c)));
    const auto turn = turns.play(i % 2 == 0, "[" + move, kThinking, RunningStation::kPatience);
    ASSERT_TRUE(turn.has_value()) << "half-move " << i << " (" << move << ")\nLocal:\n"
                                  << local_->screen().text() << "\nRemote:\n"
                                  << remote_->screen().text();
    played.push_back(*turn);
    // White's first move asks the Local for the names before its board.
    if (i == 0) {
      ASSERT_NO_FATAL_FAILURE(enterNames("Ada", "Bert"));
    }
  }
  for (RunningStation* station : {&*local_, &*remote_})
    ASSERT_TRUE(station->waitFor(
        [](const Screen& s) {
          return BoardShows(s, MoveNumberAfter(kHalfMoves), KnightShuffle(kHalfMoves - 1));
        },
        RunningStation::kPatience, &last))
        << station->name() << ":\n"
        << last.text();

  const std::string record = save("clocked");
  ASSERT_EQ(record.size(), files::kSavedGameSize);
  files::SavedGameRecord bytes{};
  std::copy(record.begin(), record.end(), bytes.begin());
  const std::string companion = ReadFile(local_->directory() / "CLOCKED.CLK");
  const files::ClockFileRead read = files::DecodeClockFile(companion, bytes);
  ASSERT_TRUE(read.clocks.has_value()) << read.problem << "\n" << companion;
  const game::ClockState& clocks = *read.clocks;
  ASSERT_EQ(clocks.entries.size(), std::size_t(kHalfMoves)) << companion;

  // Turn by turn: what the clock charged (its time used, the lag it
  // forgave already left out) against what the player thought, and what a
  // clock that ignored the line would have charged.
  Clock::duration thought[2]{}, naive[2]{};
  double worst = 0;
  for (int i = 0; i < kHalfMoves; ++i) {
    const TimedTurn& turn = played[std::size_t(i)];
    const game::ClockEntry& entry = clocks.entries[std::size_t(i)];
    const int side = i % 2;
    EXPECT_EQ(entry.side, side == 0 ? game::ClockSide::White : game::ClockSide::Black) << i;
    EXPECT_TRUE(entry.moved) << i;
    // Each player thought the second asked, give or take typing it.
    EXPECT_GE(turn.thinking(), kThinking) << i;
    thought[side] += turn.thinking();
    naive[side] += turn.naive();
    const double error = double(entry.used.count()) - ExactMs(turn.thinking());
    worst = std::max(worst, std::abs(error));
    std::printf(
        "half-move %2d %s: thought %7.1f ms, charged %5lld ms (%+6.1f), forgiven %4lld ms, "
        "naive %7.1f ms%s\n",
        i, turn.atRemote ? "Remote" : "Local ", ExactMs(turn.thinking()),
        static_cast<long long>(entry.used.count()), error,
        static_cast<long long>(entry.forgiven.count()), ExactMs(turn.naive()),
        turn.retyped > 0 ? " (typed again: the first keys never reached the line)" : "");
  }
  std::printf("worst error of one turn: %.1f ms\n", worst);

  const int movesEach = kHalfMoves / 2;
  const auto expected = [&](int side) {
    return Ms(kStart - thought[side] + movesEach * kIncrement);
  };
  std::printf("White: %lld ms, the rule says %lld ms, a naive clock %lld ms\n",
              static_cast<long long>(clocks.white.count()), expected(0),
              Ms(kStart - naive[0] + movesEach * kIncrement));
  std::printf("Black: %lld ms, the rule says %lld ms, a naive clock %lld ms\n",
              static_cast<long long>(clocks.black.count()), expected(1),
              Ms(kStart - naive[1] + movesEach * kIncrement));
  EXPECT_NEAR(double(clocks.white.count()), double(expected(0)), double(kFarTolerance.count()));
  EXPECT_NEAR(double(clocks.black.count()), double(expected(1)),
              double(kLocalTolerance.count()));
  EXPECT_EQ(clocks.whiteMoves, movesEach);
  EXPECT_EQ(clocks.blackMoves, movesEach);
  // The test can tell: over this line a naive clock charges the Remote
  // seconds more than it thought.
  EXPECT_GT(naive[0] - thought[0], std::chrono::seconds(5));
}

}  // namespace
}  // namespace rookline::e2e
