/*
 * Checks the chess clock's rules against exact millisecond figures, with time moved by hand on a
 * fake clock so that no test waits or depends on the machine. Time controls and clock texts are
 * tested first as plain text conversions, read and written back. The charging tests then build a
 * clock from such a text and go round one cycle: start a side's turn, advance the fake time, then
 * end the turn with a move, a pass, a stop, a fallen flag or a take-back. What a turn cost shows
 * in the charge that a move returns, and in the clock's state, whose entries hold what a take-back
 * needs.
 */
#include "game/ChessClock.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "game/ChessTestSupport.h"
#include "support/FakeClock.h"

namespace rookline::game {
namespace {

using std::chrono::milliseconds;
using Ms = milliseconds;
constexpr ClockSide kWhite = ClockSide::White;
constexpr ClockSide kBlack = ClockSide::Black;

// A text that fails to parse is reported but does not stop the test: the caller then gets a
// default TimeControl, so no empty optional is read.
TimeControl Control(std::string_view text) {
  const TimeControlParse parsed = ParseTimeControl(text);
  EXPECT_TRUE(parsed.control) << text << ": " << parsed.problem;
  return parsed.control.value_or(TimeControl{});
}

// ---- Time controls as text ---------------------------------------------

struct ControlCase {
  std::string_view text;
  // The values in the cases stand in this order: starting time, moves in the period, time the
  // period adds, whether the period repeats, increment, delay.
  TimeControl control;
  std::string_view written;  // TimeControlText's form
};

// The written form can differ from what was read. A zero increment is dropped, so "5+0" becomes
// "5", and 90 s becomes "1.5" minutes. 61 s stays "61s", because 61/60 of a minute has no finite
// decimal.
TEST(TimeControlTest, ReadsEachFormAndWritesItBack) {
  const std::vector<ControlCase> cases = {
      {"5", {Ms{300000}, 0, {}, false, {}, {}}, "5"},
      {"5+3", {Ms{300000}, 0, {}, false, Ms{3000}, {}}, "5+3"},
      {"5d3", {Ms{300000}, 0, {}, false, {}, Ms{3000}}, "5d3"},
      {"5D3", {Ms{300000}, 0, {}, false, {}, Ms{3000}}, "5d3"},
      {"40/90+30", {Ms{5400000}, 40, Ms{1800000}, false, {}, {}}, "40/90+30"},
      {"40/90", {Ms{5400000}, 40, Ms{5400000}, true, {}, {}}, "40/90"},
      {"40/90+30+30", {Ms{5400000}, 40, Ms{1800000}, false, Ms{30000}, {}}, "40/90+30+30"},
      {"40/90+30d5", {Ms{5400000}, 40, Ms{1800000}, false, {}, Ms{5000}}, "40/90+30d5"},
      {"40/90d5", {Ms{5400000}, 40, Ms{5400000}, true, {}, Ms{5000}}, "40/90d5"},
      {"0.5+0.5", {Ms{30000}, 0, {}, false, Ms{500}, {}}, "0.5+0.5"},
      {"1.25", {Ms{75000}, 0, {}, false, {}, {}}, "1.25"},
      {"90s+2", {Ms{90000}, 0, {}, false, Ms{2000}, {}}, "1.5+2"},
      {"61s", {Ms{61000}, 0, {}, false, {}, {}}, "61s"},
      {"5+0", {Ms{300000}, 0, {}, false, {}, {}}, "5"},
      {" 5+3 ", {Ms{300000}, 0, {}, false, Ms{3000}, {}}, "5+3"},
      {"600", {Ms{36000000}, 0, {}, false, {}, {}}, "600"},
  };
  for (const ControlCase& c : cases) {
    const TimeControlParse parsed = ParseTimeControl(c.text);
    ASSERT_TRUE(parsed.control) << c.text << ": " << parsed.problem;
    EXPECT_EQ(*parsed.control, c.control) << c.text;
    EXPECT_TRUE(parsed.problem.empty()) << c.text;
    EXPECT_EQ(TimeControlText(*parsed.control), c.written) << c.text;
    // The written form must mean the same control even where its text differs from the input, or a
    // control passed on as text would change.
    EXPECT_EQ(ParseTimeControl(TimeControlText(*parsed.control)).control, parsed.control) << c.text;
  }
}

// The limits are tried from just outside: 601 minutes and 201 moves are refused, while the test
// above accepts 600. Spaces are accepted around a control but not inside it, and a line break is
// refused even at the end.
TEST(TimeControlTest, RefusesWhatIsNoTimeControlWithOneLineSayingWhy) {
  const std::vector<std::string_view> refused = {
      "", "  ", "x", "5x3", "5+", "+3", "5+3+1", "5+3d2", "5d", "/90", "40/", "0/90", "201/90", "-5",
      "5.", "5.1234", "0", "0+3", "601", "5+601", "5d601", "40/90+0", "1e3", "5 + 3", "5+3s1",
      "40/90+30+30+30", "99999999", "5,3", "5\n3", "5\r\n", "\x1b[2J5"};
  for (std::string_view text : refused) {
    const TimeControlParse parsed = ParseTimeControl(text);
    EXPECT_FALSE(parsed.control) << '"' << text << '"';
    EXPECT_FALSE(parsed.problem.empty()) << '"' << text << '"';
    // Some inputs hold line breaks themselves, so this also proves that the quoted input cannot
    // split the message.
    EXPECT_EQ(parsed.problem.find('\n'), std::string::npos) << parsed.problem;
  }
  EXPECT_NE(ParseTimeControl("5x3").problem.find("\"5x3\""), std::string::npos);
  EXPECT_NE(ParseTimeControl("0").problem.find("no time"), std::string::npos);
  // What was given is shown on one line, printable and cut short.
  EXPECT_TRUE(ParseTimeControl("5\n3").problem.starts_with("\"5?3\" is not")) << ParseTimeControl("5\n3").problem;
  // Of a hundred characters the first 40 are quoted, followed by three dots.
  EXPECT_TRUE(ParseTimeControl(std::string(100, 'x')).problem.starts_with("\"" + std::string(40, 'x') + "...\""));
}

// ---- A clock's text ------------------------------------------------------

TEST(ClockTextTest, ShowsMinutesHoursAndTenthsNearTheEnd) {
  // Times are cut, not rounded: 297999 still shows 4:57, and 9499 shows 0:09.4. Tenths appear
  // below 10000 ms only, hours from 3600000 ms on, and a negative time shows as zero.
  const std::vector<std::pair<long long, std::string_view>> cases = {
      {297000, "4:57"},     {297999, "4:57"},    {3723000, "1:02:03"}, {3600000, "1:00:00"},
      {3599999, "59:59"},   {10000, "0:10"},     {9999, "0:09.9"},     {9400, "0:09.4"},
      {9499, "0:09.4"},     {50, "0:00.0"},      {0, "0:00.0"},        {-300, "0:00.0"},
      {60000, "1:00"},      {36000000, "10:00:00"}};
  for (auto [ms, text] : cases) EXPECT_EQ(ClockText(Ms{ms}), text) << ms;
}

TEST(ClockTextTest, ReadsClockTextsBack) {
  // 59:59 reads as 3599000, the start of the second it shows. A fraction may have one to three
  // digits, so .25 is 250 ms, while four digits are refused below.
  const std::vector<std::pair<std::string_view, long long>> read = {
      {"4:57", 297000}, {"1:02:03", 3723000}, {"0:09.4", 9400},     {"0:00.0", 0},
      {"59:59", 3599999 - 999}, {"0:04:57", 297000}, {"0:04:57.25", 297250}, {"10:00:00", 36000000}};
  for (auto [text, ms] : read) EXPECT_EQ(ParseClockText(text), Ms{ms}) << text;
  for (std::string_view bad : {"", "4", "4:5", "4:60", "4:57:", "1:60:00", ":57", "4:57.", "4:57.1234",
                               "a:57", "4:57 ", "12345:00", "4:5x"})
    EXPECT_FALSE(ParseClockText(bad)) << '"' << bad << '"';
  // Every text the clock shows reads back to within what it shows.
  for (long long ms = 0; ms < 4000000; ms += 777) {
    // The step of 777 ms lands on many different fractions of a second. For example, 777 shows
    // 0:00.7 and reads back as 700, and 10101 shows 0:10 and reads back as 10000.
    const std::optional<ClockMs> back = ParseClockText(ClockText(Ms{ms}));
    ASSERT_TRUE(back) << ms;
    EXPECT_LE(back->count(), ms);
    // Less than one shown unit may be lost: a tenth below ten seconds, a whole second from there
    // on.
    EXPECT_GT(back->count(), ms - (ms < 10000 ? 100 : 1000));
  }
}

// ---- Charging turns on a fake clock --------------------------------------

// One half-move: how long the turn lasted as the Local measured it, and the
// line's unseen delay the station handed in for it.
struct Turn {
  // Includes the unseen delay: a turn of 1200 with 200 unseen costs the player 1000.
  long long lasted;
  long long unseen = 0;
};

struct GameCase {
  std::string_view name;
  std::string_view control;
  std::vector<Turn> turns;  // White first
  long long white;          // each clock afterwards
  long long black;
};

struct Played {
  ChessClock clock;
  std::vector<TurnCharge> charges;
};

// Plays the turns in strict alternation from White, with no time passing between one move and the
// next start. It goes on even if a flag falls, so callers must look at the charges or at
// flagged().
Played Play(std::string_view control, const std::vector<Turn>& turns) {
  testing::FakeClock time;
  Played played{ChessClock(Control(control)), {}};
  ClockSide side = kWhite;
  for (const Turn& turn : turns) {
    played.clock.start(side, time.now(), Ms{turn.unseen});
    time.advance(Ms{turn.lasted});
    // The move has to come before the next start: starting the other side while a turn still runs
    // counts as passing that turn.
    played.charges.push_back(played.clock.move(time.now()));
    side = Opponent(side);
  }
  return played;
}

// Expected times are written as start, less time used, plus time added. With "2/1+0.5" White makes
// three moves of a second, and the second completes the period: 60000 - 3000 + 30000. In the delay
// case of 5000 and 3001, each side gets 3000 back and so loses 2000 and 1.
TEST(ChessClockTest, ChargesEachControlAsItsRuleSays) {
  const std::vector<GameCase> cases = {
      {"sudden death", "5", {{1000}, {2500}, {1000}}, 298000, 297500},
      {"Fischer adds after each move", "5+3", {{1000}, {2500}, {4000}}, 300000 - 5000 + 6000, 300500},
      {"delay gives back what a move used", "5d3", {{1000}, {2500}}, 300000, 300000},
      {"delay gives back at most the delay", "5d3", {{5000}, {3001}}, 298000, 299999},
      {"a period adds its time on its last move", "2/1+0.5", {{1000}, {1000}, {1000}, {1000}, {1000}},
       60000 - 3000 + 30000, 60000 - 2000 + 30000},
      {"a repeating period adds again", "1/1", {{1000}, {1000}, {1000}}, 60000 - 2000 + 120000,
       60000 - 1000 + 60000},
      {"period and increment together", "2/1+0.5+1", {{1000}, {1000}, {1000}, {1000}},
       60000 - 2000 + 2000 + 30000, 60000 - 2000 + 2000 + 30000},
      {"the line's delay is forgiven", "5", {{1200, 200}, {1350, 350}}, 299000, 299000},
      {"never more than a second a move", "5", {{5000, 4000}}, 296000, 300000},
      {"never more than the turn lasted", "5", {{300, 800}}, 300000, 300000},
  };
  for (const GameCase& c : cases) {
    const Played played = Play(c.control, c.turns);
    // The last move left no turn running, so the time passed here has no effect on the result.
    EXPECT_EQ(played.clock.remaining(kWhite, {}), Ms{c.white}) << c.name;
    EXPECT_EQ(played.clock.remaining(kBlack, {}), Ms{c.black}) << c.name;
    EXPECT_EQ(played.clock.state().entries.size(), c.turns.size()) << c.name;
    EXPECT_FALSE(played.clock.flagged()) << c.name;
  }
}

TEST(ChessClockTest, DelayNeverLeavesMoreTimeThanTheTurnBeganWith) {
  for (long long lasted : {0, 1, 999, 3000, 3001, 10000}) {
    const Played played = Play("1d3", {{lasted}});
    const ClockEntry& entry = played.clock.state().entries.back();
    EXPECT_LE(entry.after, entry.before) << lasted;
    // A turn within the three seconds costs nothing, one of 3001 costs 1 ms, and one of 10000
    // costs 7000.
    EXPECT_EQ(entry.after, Ms{60000 - std::max(0LL, lasted - 3000)}) << lasted;
  }
}

// Each move draws on the quota and then adds the gain to it. Forgiving 1000 while gaining 500
// shrinks it by 500 a move, until by the sixth move just the gain is left to forgive.
TEST(ChessClockTest, TheLagQuotaBoundsWhatAFarEndGainsOverAGame) {
  // A far end whose line claims two seconds on every move: a second a move
  // at first, then no more than the quota's half second a move.
  std::vector<Turn> turns(20, Turn{2000, 2000});
  const Played played = Play("5", turns);
  std::vector<long long> whiteForgiven;
  long long total = 0;
  // White moved first, so White's charges are the even ones: ten of the twenty.
  for (std::size_t i = 0; i < played.charges.size(); i += 2) {
    whiteForgiven.push_back(played.charges[i].forgiven.count());
    total += played.charges[i].forgiven.count();
  }
  const std::vector<long long> expected = {1000, 1000, 1000, 1000, 1000, 500, 500, 500, 500, 500};
  EXPECT_EQ(whiteForgiven, expected);
  // Never more than the starting quota plus its gain on every move but the last.
  EXPECT_LE(total, kLagQuotaStart.count() + kLagQuotaGain.count() * 9);
  // The forgiven times add up to 7500, which leaves 300000 - 20000 + 7500 = 287500.
  EXPECT_EQ(played.clock.remaining(kWhite, {}), Ms{300000 - 10 * 2000 + total});
  // An honest line of half a second a round trip is forgiven in full, for ever.
  const Played honest = Play("5", std::vector<Turn>(60, Turn{1500, 500}));
  // Forgiving 500 takes exactly what the move gains, so the quota never runs down. Each side makes
  // 30 moves and is charged 1000 for each.
  for (const TurnCharge& charge : honest.charges) EXPECT_EQ(charge.forgiven, Ms{500});
  EXPECT_EQ(honest.clock.remaining(kBlack, {}), Ms{300000 - 30 * 1000});
}

TEST(ChessClockTest, TheFarClockCountsDownOnlyOnceTheAllowanceHasPassed) {
  testing::FakeClock time;
  ChessClock clock(Control("1"));
  clock.start(kWhite, time.now(), Ms{300});
  time.advance(Ms{300});
  EXPECT_EQ(clock.remaining(kWhite, time.now()), Ms{60000});
  time.advance(Ms{1000});
  EXPECT_EQ(clock.remaining(kWhite, time.now()), Ms{59000});
  EXPECT_EQ(clock.remaining(kBlack, time.now()), Ms{60000});
  // Now less 1300 is the moment the turn started. The flag time is fixed from there, allowance
  // first and then the full minute, and does not move as the clock runs.
  EXPECT_EQ(clock.flagFallAt(), time.now() - Ms{1300} + Ms{300} + Ms{60000});
}

TEST(ChessClockTest, ATurnThatStartsWhenTheBoardArrivesChargesNothingBefore) {
  testing::FakeClock time;
  ChessClock clock(Control("1"));
  // The board's last byte reaches the far end 3.2 s after it was handed on.
  clock.start(kBlack, time.now() + Ms{3200}, Ms{100});
  time.advance(Ms{2000});
  EXPECT_EQ(clock.remaining(kBlack, time.now()), Ms{60000});
  // Two seconds on, the turn is still 1200 away from its start; the allowance of 100 and the whole
  // minute follow that.
  EXPECT_EQ(clock.flagFallAt(), time.now() + Ms{1200 + 100 + 60000});
  time.advance(Ms{4300});
  // 6300 have passed since the call to start: 3200 before the board arrived and 100 forgiven leave
  // 3000.
  EXPECT_EQ(clock.move(time.now()).used, Ms{3000});
  // A move typed ahead, arriving before the board did, costs nothing.
  clock.start(kWhite, time.now() + Ms{3200});
  time.advance(Ms{1000});
  // The move comes 2200 before the turn's start. The negative length counts as zero, so it neither
  // costs nor earns time.
  EXPECT_EQ(clock.move(time.now()).used, Ms{0});
  EXPECT_EQ(clock.state().white, Ms{60000});
}

TEST(ChessClockTest, MovesToGoCountsDownEachPeriod) {
  const std::vector<std::tuple<std::string_view, int, int>> cases = {
      {"5+3", 0, 0}, {"5+3", 30, 0}, {"40/90+30", 0, 40}, {"40/90+30", 39, 1},
      {"40/90+30", 40, 0}, {"40/90+30", 41, 0}, {"40/90", 40, 40}, {"40/90", 45, 35}};
  // Zero means no period lies ahead: either the control has none, or its single period is
  // complete. A repeating one begins anew, so 40 moves made leaves 40 to go and 45 leaves 80 - 45
  // = 35.
  for (auto [control, made, toGo] : cases) EXPECT_EQ(MovesToGo(Control(control), made), toGo) << control << made;
}

// ---- Flag fall -----------------------------------------------------------

TEST(ChessClockTest, TheFlagFallsWhenTheTimeIsGoneAndStopsTheClock) {
  testing::FakeClock time;
  ChessClock clock(Control("0.5"));
  const ClockTime begun = time.now();
  clock.start(kWhite, begun, Ms{200});
  EXPECT_EQ(clock.flagFallAt(), begun + Ms{30200});
  time.advance(Ms{30199});
  EXPECT_FALSE(clock.checkFlag(time.now()));
  EXPECT_EQ(clock.remaining(kWhite, time.now()), Ms{1});
  time.advance(Ms{1});
  // The flag falls at exactly zero left, not one millisecond later: 30200 is the 200 allowance
  // plus the 30000 on the clock.
  EXPECT_TRUE(clock.checkFlag(time.now()));
  EXPECT_EQ(clock.flagged(), kWhite);
  EXPECT_FALSE(clock.running());
  EXPECT_EQ(clock.remaining(kWhite, time.now()), Ms{0});
  // No move counts after the flag, and no clock starts.
  time.advance(Ms{5000});
  // A late move reports the flag that has already fallen and records no entry, so there is no
  // half-move of it to take back.
  const TurnCharge late = clock.move(time.now());
  EXPECT_TRUE(late.flagFell);
  EXPECT_EQ(late.side, kWhite);
  EXPECT_TRUE(clock.state().entries.empty());
  clock.start(kBlack, time.now());
  EXPECT_FALSE(clock.running());
  EXPECT_EQ(clock.flagFallAt(), ClockTime::max());
}

// Delay and increment are credited only when a move is made in time, so neither can rescue a turn
// that has used the whole two seconds. 2000 loses and 1999 does not.
TEST(ChessClockTest, AMoveThatArrivesAfterTheFlagLoses) {
  // Under a delay too: the clock counts down from the turn's start.
  for (std::string_view control : {"2s", "2sd3", "2s+3"}) {
    const Played late = Play(control, {{2000}});
    EXPECT_TRUE(late.charges.back().flagFell) << control;
    EXPECT_EQ(late.clock.flagged(), kWhite) << control;
    const Played inTime = Play(control, {{1999}});
    EXPECT_FALSE(inTime.charges.back().flagFell) << control;
  }
}

TEST(ChessClockTest, TheFlagsOutcomeDependsOnWhetherTheOtherSideCanMate) {
  struct OutcomeCase {
    std::string_view fen;
    ClockSide flagged;
    FlagOutcome outcome;
  };
  // The result turns on the pieces of both sides, not just the flagged one's: a lone knight draws
  // against a bare king but wins once that king has a pawn. In the bishop cases f8 and c1 are both
  // dark squares, while g8 is light.
  const std::vector<OutcomeCase> cases = {
      {"4k3/8/8/8/8/8/8/4K2R w - -", kBlack, FlagOutcome::OpponentWins},  // White has a rook
      {"4k3/8/8/8/8/8/8/4K2R w - -", kWhite, FlagOutcome::Draw},          // Black: king alone
      {"4k3/8/8/8/8/8/8/4KN2 w - -", kBlack, FlagOutcome::Draw},          // a knight cannot mate alone
      {"4k3/4p3/8/8/8/8/8/4KN2 w - -", kBlack, FlagOutcome::OpponentWins},  // it can, helped by a pawn
      {"4k3/4p3/8/8/8/8/8/4KN2 w - -", kWhite, FlagOutcome::OpponentWins},
      {"4kb2/8/8/8/8/8/8/2B1K3 w - -", kWhite, FlagOutcome::Draw},         // bishops of one colour
      {"4k1b1/8/8/8/8/8/8/2B1K3 w - -", kWhite, FlagOutcome::OpponentWins},  // of both colours
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", kWhite, FlagOutcome::OpponentWins},
  };
  for (const OutcomeCase& c : cases)
    EXPECT_EQ(OutcomeOfFlag(Fen(c.fen), c.flagged), c.outcome) << c.fen;
}

// ---- Take-back, passing, a call that falls ---------------------------------

TEST(ChessClockTest, TakeBackGivesTheHalfMovesTimeBackAndChargesTheRunningTurn) {
  testing::FakeClock time;
  ChessClock clock(Control("2/1+0.5+1"));
  clock.start(kWhite, time.now(), Ms{400});
  time.advance(Ms{3000});
  clock.move(time.now());  // White: 60000 - 2600 + 1000
  clock.start(kBlack, time.now());
  time.advance(Ms{1000});
  clock.move(time.now());  // Black: 60000
  clock.start(kWhite, time.now());
  time.advance(Ms{2000});
  clock.move(time.now());  // White's second move completes the period
  const ClockState afterTwo = clock.state();
  // The first move left 58400. The second costs 2000 and earns the increment of 1000 and the
  // period's 30000, which makes 87400.
  EXPECT_EQ(afterTwo.white, Ms{58400 - 2000 + 1000 + 30000});
  EXPECT_EQ(afterTwo.whiteMoves, 2);
  clock.start(kBlack, time.now());
  time.advance(Ms{7000});
  // Black's running turn is charged first, without an increment as no move was made: 60000 - 7000
  // = 53000. Then the last entry is undone, taking the period's 30000 away again.
  ASSERT_TRUE(clock.takeBack(time.now()));
  // Black spent 7 s asking; White's second move is undone whole.
  EXPECT_EQ(clock.state().black, Ms{53000});
  EXPECT_EQ(clock.state().white, Ms{58400});
  EXPECT_EQ(clock.state().whiteMoves, 1);
  EXPECT_EQ(clock.state().entries.size(), 2U);
  EXPECT_FALSE(clock.running());
  EXPECT_FALSE(clock.toMove());
  // Back again: Black's move, then White's first with its lag quota.
  ASSERT_TRUE(clock.takeBack(time.now()));
  ASSERT_TRUE(clock.takeBack(time.now()));
  EXPECT_EQ(clock.state().white, Ms{60000});
  // Undoing Black's move sets the clock to what it was before that move, so the 7000 charged for
  // asking goes too.
  EXPECT_EQ(clock.state().black, Ms{60000});
  EXPECT_EQ(clock.state().whiteQuota, kLagQuotaStart);
  EXPECT_EQ(clock.state().whiteMoves, 0);
  // Nothing left to take back: nothing changes.
  clock.start(kWhite, time.now());
  time.advance(Ms{500});
  // A refused take-back must leave the running turn alone: the 500 already gone still count and
  // the clock keeps going.
  EXPECT_FALSE(clock.takeBack(time.now()));
  EXPECT_TRUE(clock.running());
  EXPECT_EQ(clock.remaining(kWhite, time.now()), Ms{59500});
}

TEST(ChessClockTest, TakeBackAfterTheFlagLetsPlayGoOnWithTheTimesAsTheyStand) {
  testing::FakeClock time;
  ChessClock clock(Control("5s+1"));
  clock.start(kWhite, time.now());
  time.advance(Ms{1000});
  clock.move(time.now());
  clock.start(kBlack, time.now());
  time.advance(Ms{9000});
  ASSERT_TRUE(clock.checkFlag(time.now()));
  ASSERT_TRUE(clock.takeBack(time.now()));
  EXPECT_FALSE(clock.flagged());
  EXPECT_EQ(clock.state().white, Ms{5000});
  // White's entry is undone, giving back the 5000 it began with. Black's clock stays at zero, as
  // only the flag is cleared.
  EXPECT_EQ(clock.state().black, Ms{0});
  clock.start(kWhite, time.now());
  EXPECT_TRUE(clock.running());
}

TEST(ChessClockTest, APassedTurnAddsNothingAndIsTakenBackLikeAMove) {
  testing::FakeClock time;
  ChessClock clock(Control("1+2"));
  clock.start(kWhite, time.now());
  time.advance(Ms{1000});
  clock.start(kBlack, time.now());  // White passed the turn
  ASSERT_EQ(clock.state().entries.size(), 1U);
  // The pass is kept as an entry, marked as no move, so that it can be undone, but it earns
  // neither the two-second increment nor a count towards a period.
  EXPECT_FALSE(clock.state().entries[0].moved);
  EXPECT_EQ(clock.state().white, Ms{59000});
  EXPECT_EQ(clock.state().whiteMoves, 0);
  ASSERT_TRUE(clock.takeBack(time.now()));
  EXPECT_EQ(clock.state().white, Ms{60000});
  EXPECT_EQ(clock.state().black, Ms{60000});
}

TEST(ChessClockTest, AFallenCallStopsTheClockAndTheTurnGoesOnAfterIt) {
  testing::FakeClock time;
  ChessClock clock(Control("1d3"));
  clock.start(kBlack, time.now(), Ms{800});
  time.advance(Ms{2000});
  clock.stop(time.now());  // 800 forgiven, 1200 charged
  EXPECT_FALSE(clock.running());
  // A stop keeps the side to move, whereas a take-back clears it, so the turn can be resumed for
  // the same player.
  EXPECT_EQ(clock.toMove(), kBlack);
  EXPECT_EQ(clock.state().black, Ms{58800});
  time.advance(Ms{600000});  // the call is down ten minutes
  EXPECT_EQ(clock.remaining(kBlack, time.now()), Ms{58800});
  EXPECT_EQ(clock.flagFallAt(), ClockTime::max());
  clock.start(kBlack, time.now(), Ms{800});  // at most 200 more of the second
  time.advance(Ms{3000});
  const TurnCharge charge = clock.move(time.now());
  // The limit of a second covers the turn as a whole: 800 went before the break, so only 200 of
  // the new 800 are granted, and 2800 of the last 3000 are charged.
  EXPECT_EQ(charge.forgiven, Ms{1000});
  EXPECT_EQ(charge.used, Ms{1200 + 2800});
  EXPECT_EQ(charge.givenBack, Ms{3000});  // the delay counts the whole turn
  EXPECT_EQ(clock.state().black, Ms{60000 - 4000 + 3000});
  // The quota pays once for the whole turn and gains once, although the turn was started twice.
  EXPECT_EQ(clock.state().blackQuota, kLagQuotaStart - Ms{1000} + kLagQuotaGain);
}

TEST(ChessClockTest, ASavedStateGoesOnAsItWas) {
  const Played played = Play("5+3", {{1000, 100}, {2000}, {3000}});
  ChessClock again(played.clock.state());
  EXPECT_EQ(again.state(), played.clock.state());
  testing::FakeClock time;
  ASSERT_TRUE(again.takeBack(time.now()));
  // White's first move left 300000 - 900 + 3000 = 302100. Undoing the third half-move can return
  // to that only because the entries travel with the state.
  EXPECT_EQ(again.state().white, Ms{302100});
}

}  // namespace
}  // namespace rookline::game
