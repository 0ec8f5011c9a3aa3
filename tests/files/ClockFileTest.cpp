/*
 * Checks that the state of a chess clock survives being written as a text file beside a saved game
 * and as PGN tags and move comments. The file tests play a fixed run of turns on a fake clock,
 * encode the result with a saved-game record, and decode it with the same record, a different one
 * or damaged text. The record takes part because clocks are accepted only with the save they were
 * written for. The PGN tests turn time controls and single clock readings into text and back.
 */
#include "files/ClockFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "files/PgnClock.h"
#include "game/NewGame.h"
#include "support/FakeClock.h"
#include "support/ScratchDirectory.h"

namespace rookline::files {
namespace {

using game::ClockMs;
using game::ClockSide;
using Ms = std::chrono::milliseconds;

// A text that does not parse marks the test failed, and the default control lets it run on instead
// of reading an empty optional.
game::TimeControl Control(std::string_view text) {
  const game::TimeControlParse parsed = game::ParseTimeControl(text);
  EXPECT_TRUE(parsed.control) << parsed.problem;
  return parsed.control.value_or(game::TimeControl{});
}

// A clock after a few turns of every kind: moves with lag forgiven, a
// pass, a flag.
game::ClockState PlayedClocks(std::string_view control = "5+3") {
  testing::FakeClock time;
  game::ChessClock clock(Control(control));
  // The 250 ms are lag to forgive: 1234 - 250 = 984 ms are charged, and under 5+3 White then
  // stands at 300000 - 984 + 3000 = 302016.
  clock.start(ClockSide::White, time.now(), Ms{250});
  time.advance(Ms{1234});
  clock.move(time.now());
  clock.start(ClockSide::Black, time.now());
  time.advance(Ms{4321});
  clock.move(time.now());
  clock.start(ClockSide::White, time.now());
  time.advance(Ms{777});
  // Starting Black while White's clock still runs closes White's turn as a pass. The 777 ms come
  // off and no increment goes on: 302016 becomes 301239.
  clock.start(ClockSide::Black, time.now());  // White passes
  // Under 5+3 Black has 300000 - 4321 + 3000 = 298679 ms left, so 400 s bring the flag down. Under
  // the 90-minute controls used below they do not.
  time.advance(Ms{400000});
  clock.checkFlag(time.now());
  return clock.state();
}

SavedGameRecord Record(std::string_view date = "03/07/91") {
  game::GameState game;
  game::StartGame(game, date);
  return EncodeSavedGame(game);
}

TEST(ClockFile, NamesTheCompanionAfterItsGame) {
  EXPECT_EQ(ClockFileName("OPERA.RL"), "OPERA.CLK");
  EXPECT_EQ(ClockFileName("RECOVER1.RL"), "RECOVER1.CLK");
  EXPECT_EQ(ClockFileName("GAME"), "GAME.CLK");
}

TEST(ClockFile, KeepsEveryMillisecondOfTheClocks) {
  const game::ClockState clocks = PlayedClocks();
  // White's move, Black's move and White's pass. The turn in which Black's flag falls adds no
  // entry.
  ASSERT_EQ(clocks.entries.size(), 3U);
  ASSERT_EQ(clocks.flagged, ClockSide::Black);
  const SavedGameRecord record = Record();
  const std::string text = EncodeClockFile(clocks, record);
  const ClockFileRead read = DecodeClockFile(text, record);
  ASSERT_TRUE(read.clocks) << read.problem;
  EXPECT_EQ(*read.clocks, clocks);
  EXPECT_TRUE(read.found);
  // As its lines say, in milliseconds, CR LF ended like the station's text files.
  EXPECT_TRUE(text.starts_with("ROOKLINE CLOCK 1\r\nrecord ")) << text;
  EXPECT_NE(text.find("\r\ncontrol 5+3\r\nwhite 301239 quota 3000 moves 1\r\n"), std::string::npos) << text;
  // The first two numbers are White's clock before and after the turn, the last two the time
  // charged and the lag forgiven.
  EXPECT_NE(text.find("\r\nturn white moved 300000 302016 3000 984 250\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nturn white passed 302016 301239 3000 777 0\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nflagged black\r\n"), std::string::npos) << text;
  // Every control reads back as itself.
  for (std::string_view control : {"5", "5d3", "40/90+30+30", "40/90", "0.5+0.5", "61s"}) {
    const game::ClockState state = PlayedClocks(control);
    EXPECT_EQ(DecodeClockFile(EncodeClockFile(state, record), record).clocks, state) << control;
  }
}

TEST(ClockFile, BelongsOnlyToTheRecordItWasWrittenFor) {
  const game::ClockState clocks = PlayedClocks();
  const std::string text = EncodeClockFile(clocks, Record());
  const ClockFileRead other = DecodeClockFile(text, Record("03/08/91"));
  EXPECT_FALSE(other.clocks);
  EXPECT_EQ(other.problem, "it belongs to another save of the game");
  SavedGameRecord changed = Record();
  // One changed bit in the last byte must already alter the checksum, so the record counts down to
  // its end.
  changed[kSavedGameSize - 1] ^= 1;
  EXPECT_EQ(RecordChecksum(changed) == RecordChecksum(Record()), false);
  EXPECT_FALSE(DecodeClockFile(text, changed).clocks);
}

TEST(ClockFile, RefusesDamageWithOneLineSayingWhere) {
  const SavedGameRecord record = Record();
  const std::string good = EncodeClockFile(PlayedClocks(), record);
  const auto replaced = [&](std::string_view from, std::string_view to) {
    std::string text = good;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  struct Damage {
    std::string text;
    std::string_view problem;
  };
  const std::vector<Damage> cases = {
      {"", "it is not a clock file of this program"},
      {"ROOKLINE CLOCK 2\r\n", "it is not a clock file of this program"},
      {good.substr(0, good.find("flagged")), "it ends too soon"},
      {replaced("control 5+3", "control 5x3"), "line 3: \"5x3\" is not a time control"},
      {replaced("control 5+3", "ctrl 5+3"), "line 3 gives no time control"},
      {replaced("white 301239", "white -1"), "line 4: white's clock is out of range"},
      {replaced("white 301239", "white 3600000001"), "line 4: white's clock is out of range"},
      {replaced("quota 3000 moves 1\r\nblack", "quota 3001 moves 1\r\nblack"),
       "line 4: white's clock is out of range"},
      {replaced("black ", "white "), "line 5 does not give black's clock"},
      {replaced("flagged black", "flagged blue"), "line 6 does not say whose flag fell"},
      {replaced("turn white moved", "turn white castled"), "line 7 is not a turn"},
      {replaced("300000 302016 3000 984 250", "300000 302016 3000 984 1001"), "line 7: a turn out of range"},
      {replaced("300000 302016 3000 984 250", "300000 302016 3000 984"), "line 7 is not a turn"},
      {good + "junk\r\n", "line 10 is not a turn"},
  };
  for (const Damage& c : cases) {
    const ClockFileRead read = DecodeClockFile(c.text, record);
    EXPECT_FALSE(read.clocks) << c.text;
    EXPECT_TRUE(read.problem.starts_with(c.problem)) << read.problem << "\nexpected: " << c.problem;
    EXPECT_EQ(read.problem.find('\n'), std::string::npos);
  }
  std::string many = good;
  // Together with the three turns already there this makes 1004.
  for (int i = 0; i < 1001; ++i) many += "turn white moved 1 1 1 1 1\r\n";
  EXPECT_EQ(DecodeClockFile(many, record).problem, "it holds more turns than a game has");
}

TEST(ClockFile, IsWrittenBesideItsGameAndReadBack) {
  testing::ScratchDirectory directory;
  const SavedGameRecord record = Record();
  const game::ClockState clocks = PlayedClocks();
  std::error_code error;
  ASSERT_TRUE(WriteClockFile(directory.path(), "OPERA.RL", clocks, record, error)) << error.message();
  ASSERT_TRUE(std::filesystem::exists(directory.path() / "OPERA.CLK"));
  const ClockFileRead read = ReadClockFile(directory.path(), "OPERA.RL", record);
  ASSERT_TRUE(read.clocks) << read.problem;
  EXPECT_EQ(*read.clocks, clocks);

  // An absent file and a refused one both leave the clocks empty; found is what tells them apart.
  const ClockFileRead none = ReadClockFile(directory.path(), "OTHER.RL", record);
  EXPECT_FALSE(none.found);
  EXPECT_FALSE(none.clocks);

  const ClockFileRead stale = ReadClockFile(directory.path(), "OPERA.RL", Record("01/01/99"));
  EXPECT_TRUE(stale.found);
  EXPECT_FALSE(stale.clocks);
  EXPECT_EQ(stale.problem, "OPERA.CLK: it belongs to another save of the game");
}

// ---- The clock in PGN -----------------------------------------------------

TEST(PgnClock, WritesTheTimeControlAsTheStandardHasIt) {
  // The control's own text counts in minutes, PGN in seconds: 40/90+30+30 becomes 40 moves in 5400
  // s, then 1800 s, with the 30 s increment written on both periods. A delay is returned apart
  // from the control.
  struct Case {
    std::string_view control, timeControl, timeDelay;
  } cases[] = {
      {"5", "300", ""},
      {"5+3", "300+3", ""},
      {"5d3", "300", "3"},
      {"40/90+30", "40/5400:1800", ""},
      {"40/90", "40/5400", ""},
      {"40/90+30+30", "40/5400+30:1800+30", ""},
      {"40/90+30d5", "40/5400:1800", "5"},
      {"0.5+0.5", "30+0.5", ""},
  };
  for (const Case& c : cases) {
    const game::TimeControl control = Control(c.control);
    EXPECT_EQ(PgnTimeControl(control), c.timeControl) << c.control;
    EXPECT_EQ(PgnTimeDelay(control), c.timeDelay) << c.control;
    EXPECT_EQ(TimeControlFromPgn(c.timeControl, c.timeDelay), control) << c.control;
  }
  EXPECT_EQ(TimeControlFromPgn("61", ""), Control("61s"));
  // Besides broken text, this refuses forms such as a second period with its own move count, or an
  // increment given for one period and not the other.
  for (std::string_view unkept : {"?", "-", "*180", "", "300+", "40/", "/300", "0", "40/5400:20/1800",
                                  "40/5400+30:1800", "300:60", "99999999", "300+3x", "40/5400:1800:900"})
    EXPECT_FALSE(TimeControlFromPgn(unkept, "")) << unkept;
  EXPECT_FALSE(TimeControlFromPgn("300+3", "3"));  // an increment and a delay
  EXPECT_FALSE(TimeControlFromPgn("300", "x"));
}

TEST(PgnClock, WritesAndReadsEachMovesClock) {
  EXPECT_EQ(PgnClockComment(Ms{297000}), "[%clk 0:04:57]");
  // Part seconds are cut off, not rounded up, and a time below zero is written as zero.
  EXPECT_EQ(PgnClockComment(Ms{297999}), "[%clk 0:04:57]");
  EXPECT_EQ(PgnClockComment(Ms{3723000}), "[%clk 1:02:03]");
  EXPECT_EQ(PgnClockComment(Ms{-5}), "[%clk 0:00:00]");
  // Reading is looser than writing: text or other commands may stand around the clock, blanks may
  // be doubled, and 9.4 s reads as 9400 ms.
  const std::vector<std::pair<std::string_view, long long>> read = {
      {"[%clk 0:04:57]", 297000},
      {" [%clk 0:04:57] ", 297000},
      {"[%eval 0.17] [%clk 1:02:03]", 3723000},
      {"[%clk 0:00:09.4]", 9400},
      {"Good move [%clk  0:04:57 ]", 297000}};
  for (auto [comment, ms] : read) EXPECT_EQ(ClockFromPgnComment(comment), Ms{ms}) << comment;
  // Hours are required, minutes stop at 59, and the bracket must be closed.
  for (std::string_view none : {"", "[%clk]", "[%clk 4:57]", "[%clk 0:04:57", "[%clkx 0:04:57]",
                                "[%emt 0:00:03]", "[%clk 0:60:00]"})
    EXPECT_FALSE(ClockFromPgnComment(none)) << none;
}

}  // namespace
}  // namespace rookline::files
