// The chess clock at the stations, run headless on the fake clock: where
// each player's time is charged from, the Local waking for the clock only
// while it runs, the 10 s notice and the flag, take-back, a fallen call,
// the companion file, the Remote counting down between boards, and the
// option.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "files/ClockFile.h"
#include "files/SavedGameRecord.h"
#include "game/BoardDisplay.h"
#include "game/LineTexts.h"
#include "game/NewGame.h"
#include "node/CommandLineAnswer.h"
#include "node/GameClock.h"
#include "node/CommandInterpreter.h"
#include "node/LocalNode.h"
#include "node/FacedBoardFrame.h"
#include "node/PgnCommandLine.h"
#include "robot/BoardFrame.h"
#include "node/RemoteNode.h"
#include "platform/system/EndProgram.h"
#include "support/HeadlessStation.h"
#include "tui/Windows.h"

namespace rookline::node {
namespace {

using namespace std::chrono_literals;
using game::ClockMs;
using testing::HeadlessStation;

const std::string C1 = "\x9E", C0 = "\x9D", CR = "\r";

ClockOptions Control(std::string_view text) {
  ClockOptions options;
  options.control = game::ParseTimeControl(text).control;
  EXPECT_TRUE(options.control) << text;
  return options;
}

// A Local Node as start-up leaves it, online from the start, with the
// clock `control`; the script then runs from the first board on.
struct ClockLoop : HeadlessStation {
  explicit ClockLoop(std::optional<std::string_view> control, bool online = true) {
    if (control) station.gameClock.setOptions(Control(*control));
    game::NewGame(context());
    station.console.setTextColour(4);
    station.console.clearWindow();
    tui::SaveScreen(station.console, station.blankScreen);
    if (online) station.line.call.connected();
    // The run ends as soon as the script has run dry: the clock running
    // on would wake the loop until a flag fell.
    script.setIdleLimit(platform::Duration::zero());
    script.pause(10s);
    script.call([this] {
      sent();
      boardLeft = *station.port.lineArrival().lastByteLeaves();
      boardHandedOver = *station.port.lineArrival().lastHandedOver();
    });
  }
  // Runs until the script runs dry, which must find the loop waiting.
  void run() {
    try {
      RunLocalNode(station);
    } catch (const testing::ScriptExhausted&) {
    } catch (const EndProgram& end) {
      ADD_FAILURE() << "ended: " << end.message;
    }
  }
  const game::ClockState& clocks() const { return station.gameClock.clock()->state(); }
  // The clock's time as the status panel shows it (the Board Window's row).
  std::string shownTime(game::ClockSide side) const {
    const std::string label = side == game::ClockSide::White ? "White's Time : " : "Black's Time : ";
    for (int row = 11; row <= 24; ++row) {
      std::string text = cells(row, 2, 78);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      const auto at = text.find(label);
      if (at != std::string::npos) return text.substr(at + label.size());
    }
    return "(none)";
  }
  platform::TimePoint boardLeft{};
  platform::TimePoint boardHandedOver{};
};

// The lag allowance the memory line gets: no round trip measured, one
// byte's time at 2400 bit/s (4.2 ms), in whole milliseconds.
constexpr ClockMs kByteLag{5};

TEST(GameClock, TheFarPlayerIsChargedFromTheBoardsArrivalAndTheKeyboardFromItsDrawing) {
  ClockLoop s("5");
  platform::TimePoint firstByte{};
  s.script.pause(20s);
  s.script.call([&] { firstByte = s.clock.now(); });
  s.script.line("[e2e4");
  s.script.keys("\r\r");  // the names, as they stand
  s.script.pause(7s);
  s.script.keys("[e7e5");
  std::string whiteShown, blackShown;
  s.script.call([&] {
    whiteShown = s.shownTime(game::ClockSide::White);
    blackShown = s.shownTime(game::ClockSide::Black);
  });
  s.run();

  // The board took a while on the wire: the far player's turn began when
  // its last byte had left, and the allowance forgave the byte's way back.
  const auto onTheLine = std::chrono::duration_cast<ClockMs>(firstByte - s.boardLeft);
  EXPECT_GT(s.boardLeft - s.boardHandedOver, 3s) << "a board takes seconds at 2400 bit/s";
  EXPECT_EQ(s.clocks().white, 300s - (onTheLine - kByteLag));
  // The next side sits at the keyboard: charged from the board drawn.
  EXPECT_EQ(s.clocks().black, 300s - 7s);
  EXPECT_EQ(whiteShown, game::ClockText(s.clocks().white));
  EXPECT_EQ(blackShown, game::ClockText(s.clocks().black));
}

// Nobody has moved yet, so where White sits is not known: the move tells.
// Typed at the Local's keyboard, it is charged from the board's drawing,
// not from its arrival at the far end seconds later; Black then sits at
// the far end.
TEST(GameClock, AFirstMoveTypedAtTheKeyboardIsChargedFromTheBoardsDrawing) {
  ClockLoop s("5");
  platform::TimePoint firstKey{}, blackBoardLeft{}, blackFirstByte{};
  s.script.pause(20s);
  s.script.call([&] { firstKey = s.clock.now(); });
  s.script.keys("[e2e4");
  s.script.keys("\r\r");
  s.script.call([&] { blackBoardLeft = *s.station.port.lineArrival().lastByteLeaves(); });
  s.script.pause(9s);
  s.script.call([&] { blackFirstByte = s.clock.now(); });
  s.script.line("[e7e5");
  s.run();
  EXPECT_EQ(s.clocks().white,
            300s - std::chrono::duration_cast<ClockMs>(firstKey - s.boardHandedOver));
  EXPECT_EQ(s.clocks().black, 300s - (std::chrono::duration_cast<ClockMs>(
                                          blackFirstByte - blackBoardLeft) -
                                      kByteLag));
}

// Idle, the loop sleeps until a key or a byte; with a clock running it
// wakes once a second to show it, and only then.
TEST(GameClock, TheLoopWakesForTheClockOnlyWhileItRuns) {
  struct Case {
    std::optional<std::string_view> control;
    bool online;
    std::size_t least, most;
  } cases[] = {
      {std::nullopt, true, 2, 2},  // no clock
      {"5", false, 2, 2},          // the clocks stand with no call up
      {"5", true, 60, 63},         // a running clock
  };
  for (const Case& c : cases) {
    ClockLoop s(c.control, c.online);
    std::size_t before = 0, after = 0;
    std::string shown;
    s.script.call([&] { before = s.script.waits(); });
    s.script.pause(60s);
    s.script.call([&] {
      after = s.script.waits();
      shown = s.shownTime(game::ClockSide::White);
    });
    s.run();
    EXPECT_GE(after - before, c.least);
    EXPECT_LE(after - before, c.most);
    if (c.control && c.online) {
      // A minute and the board's time on the wire, counted down.
      const auto spent = std::chrono::duration_cast<ClockMs>(s.clock.now() - s.boardLeft);
      EXPECT_EQ(shown, game::ClockText(300s - spent + kByteLag)) << shown;
    }
  }
}

// The flagged side's own turn stays charged; taking back its last move
// gives it the time it had before that move.
TEST(GameClock, TheFlagFallsOnTimeAndNoMoveIsPlayedUntilTakeBacksGiveTheTimeBack) {
  ClockLoop s("0.5");  // 30 s each
  s.station.refereeOn = true;
  s.script.line("[e2e4");  // White, at the far end, moves at once
  s.script.keys("\r\r");
  s.script.pause(2s);
  s.script.keys("[e7e5");  // Black at the keyboard, 2 s
  s.script.line("[g1f3");
  s.script.pause(25s);
  std::string notice;
  s.script.call([&] { notice = s.sent(); });
  s.script.pause(10s);
  std::string timeUp;
  s.script.call([&] { timeUp = s.sent(); });
  s.script.keys("[d7d5");
  std::string refused;
  game::ClockState flagged;
  s.script.call([&] {
    refused = s.sent();
    flagged = s.clocks();
  });
  s.script.keys("[back");
  s.script.keys("[back");
  s.script.pause(1s);
  s.script.keys("[d7d5");
  game::ClockState after;
  s.script.call([&] { after = s.clocks(); });
  s.run();

  EXPECT_NE(notice.find(game::TenSecondsLeftText("Black")), std::string::npos) << notice;
  EXPECT_NE(timeUp.find(game::TimeUpText("Black", "White", game::TimeUpOutcome::Wins)),
            std::string::npos)
      << timeUp;
  EXPECT_EQ(timeUp.find(game::TenSecondsLeftText("Black")), std::string::npos) << "said once";
  EXPECT_NE(refused.find(game::kTimeIsUpRefusal), std::string::npos) << refused;
  EXPECT_EQ(flagged.flagged, game::ClockSide::Black);
  EXPECT_EQ(flagged.black, 0s);
  EXPECT_EQ(flagged.entries.size(), 3u) << "the refused move is no turn";
  // Two take-backs: White's second move, then Black's first, with the 30 s
  // Black had before it; Black's move again took 1 s.
  EXPECT_FALSE(after.flagged);
  EXPECT_EQ(after.entries.size(), 2u);
  EXPECT_EQ(after.black, 29s);
  EXPECT_EQ(s.station.game.history[1].black.toRank, 5);
  EXPECT_EQ(s.station.game.history[1].black.toFile, 4);
}

TEST(GameClock, WithTheRefereeOffTheTimeUpSaysWhoRanOutAlone) {
  ClockLoop s("0.5");
  s.script.pause(40s);
  std::string timeUp;
  s.script.call([&] { timeUp = s.sent(); });
  s.run();
  EXPECT_NE(timeUp.find("  " + game::TimeUpText("White", "Black", game::TimeUpOutcome::NotJudged) +
                        CR),
            std::string::npos)
      << timeUp;
  EXPECT_EQ(s.shownTime(game::ClockSide::White), "0:00.0 stopped");
}

TEST(GameClock, ACallThatFallsStopsTheClocksUntilItIsUpAgain) {
  ClockLoop s("5");
  platform::TimePoint fell{}, firstByte{}, boardLeftAgain{};
  s.script.pause(5s);
  s.script.call([&] {
    fell = s.clock.now();
    s.device.carrierUp = false;
  });
  s.script.pause(60s);
  s.script.call([&] {
    s.device.carrierUp = true;
    s.station.line.call.connected();
  });
  s.script.pause(10s);
  s.script.call([&] {
    firstByte = s.clock.now();
    boardLeftAgain = *s.station.port.lineArrival().lastByteLeaves();
  });
  s.script.line("[e2e4");
  s.script.keys("\r\r");
  s.run();

  // Two stretches, each from a board's arrival; the minute the call was
  // down, and the board sent again when it came back, are not charged.
  const auto beforeFall = std::chrono::duration_cast<ClockMs>(fell - s.boardLeft);
  const auto afterBack = std::chrono::duration_cast<ClockMs>(firstByte - boardLeftAgain);
  EXPECT_GT(afterBack, 5s);
  EXPECT_EQ(300s - s.clocks().white, beforeFall - kByteLag + afterBack - kByteLag);
}

TEST(GameClock, ASavedGamesClocksComeBackFromItsCompanionAndAGameWithoutPlaysWithout) {
  HeadlessStation s;
  s.station.gameClock.setOptions(Control("5+3"));
  game::NewGame(s.context());
  s.station.gameClock.newGame();
  game::ClockState state = s.station.gameClock.clock()->state();
  const files::SavedGameRecord record = files::EncodeSavedGame(s.station.game);
  s.station.gameClock.gameSaved("GAME.RL", record);
  EXPECT_TRUE(std::filesystem::exists(s.directory / "GAME.CLK"));
  EXPECT_EQ(s.station.gameClock.takeNote(), "");

  s.station.gameClock.gameLoaded("GAME.RL", record);
  ASSERT_TRUE(s.station.gameClock.active());
  EXPECT_EQ(s.station.gameClock.clock()->state(), state);
  EXPECT_EQ(s.station.gameClock.takeNote(), "");

  s.station.gameClock.gameLoaded("OTHER.RL", record);
  EXPECT_FALSE(s.station.gameClock.active());
  EXPECT_EQ(s.station.gameClock.takeNote(), game::kLoadedWithoutClocks);
  // A new game has the station's clocks again.
  s.station.gameClock.newGame();
  EXPECT_TRUE(s.station.gameClock.active());

  // A station without a clock writes no companion and loads games as ever.
  HeadlessStation off;
  game::NewGame(off.context());
  off.station.gameClock.newGame();
  off.station.gameClock.gameSaved("GAME.RL", record);
  EXPECT_FALSE(std::filesystem::exists(off.directory / "GAME.CLK"));
  off.station.gameClock.gameLoaded("GAME.RL", record);
  EXPECT_EQ(off.station.gameClock.takeNote(), "");
}

// A game saved at a station with clocks exports them to PGN, and a PGN
// with clocks imports to a saved game with its companion, which a station
// with clocks then loads with them.
TEST(GameClock, ExportAndImportCarryTheCompanionsClocks) {
  HeadlessStation s;
  s.station.gameClock.setOptions(Control("5+3"));
  game::NewGame(s.context());
  s.station.gameClock.newGame();
  s.goOnline();
  tui::SelectWindow(s.station.console, s.station.toolkit.boardWindow);
  tui::SelectWindow(s.station.console, s.station.toolkit.messageWindow);
  s.script.keys("Ann\rBob\r");
  for (const char* move : {"E2E4", "E7E5", "G1F3"}) {
    s.script.pause(2s);
    s.script.call([&s] { s.station.gameClock.commandOpened(CommandSource::Keyboard); });
    s.script.call([&s, move] { InterpretCommand(s.station, move); });
  }
  s.script.keys("clocked\r");
  s.script.call([&s] { InterpretCommand(s.station, "SAVE"); });
  // The script's steps run from the station's waits: drive them.
  try {
    for (;;) s.script.waitUntil(platform::kForever);
  } catch (const testing::ScriptExhausted&) {
  }
  ASSERT_TRUE(std::filesystem::exists(s.directory / "CLOCKED.CLK"));
  const CommandLineAnswer exported =
      AnswerPgnCommandLine(std::vector<std::string_view>{"--export-pgn", "CLOCKED.RL"}, s.directory);
  EXPECT_EQ(exported.exitCode, 0) << exported.errorLine;
  EXPECT_NE(exported.standardOutput.find("[TimeControl \"300+3\"]"), std::string::npos)
      << exported.standardOutput;
  EXPECT_NE(exported.standardOutput.find("{[%clk 0:05:01]}"), std::string::npos)
      << exported.standardOutput;

  {
    std::ofstream pgn(s.directory / "CLOCKED.PGN");
    pgn << exported.standardOutput;
  }
  const CommandLineAnswer imported = AnswerPgnCommandLine(
      std::vector<std::string_view>{"--import-pgn", "CLOCKED.PGN", "AGAIN"}, s.directory);
  EXPECT_EQ(imported.exitCode, 0) << imported.errorLine;
  std::ifstream record(s.directory / "AGAIN.RL", std::ios::binary);
  files::SavedGameRecord bytes{};
  record.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  const files::ClockFileRead read = files::ReadClockFile(s.directory, "AGAIN.RL", bytes);
  ASSERT_TRUE(read.clocks) << read.problem;
  EXPECT_EQ(read.clocks->white, s.station.gameClock.clock()->state().white);
  EXPECT_EQ(read.clocks->black, s.station.gameClock.clock()->state().black);
}

// A board with clocks is still a board to the robot, and the Remote turns
// it over with each clock beside its side.
TEST(GameClock, ABoardWithClocksIsReadAndTurnedOverAsABoard) {
  HeadlessStation s;
  s.station.gameClock.setOptions(Control("5"));
  game::NewGame(s.context());
  s.station.gameClock.newGame();
  s.goOnline();
  tui::SelectWindow(s.station.console, s.station.toolkit.boardWindow);
  tui::SelectWindow(s.station.console, s.station.toolkit.messageWindow);
  s.sent();
  game::DrawBoard(s.context());
  std::string frame = s.sent();
  ASSERT_GE(frame.size(), 2u);
  frame = frame.substr(1, frame.rfind('\x18') - 1);  // the frame codes off
  std::vector<robot::ShownLine> lines(1);
  bool white = false;
  for (const char c : frame) {
    if (c == '\r') {
      lines.emplace_back();
    } else if (c == C1[0] || c == C0[0]) {
      white = c == C1[0];
    } else {
      lines.back().push_back({std::uint8_t(c), white});
    }
  }
  const auto board = robot::ReadBoardFrame(lines);
  ASSERT_TRUE(board);
  EXPECT_TRUE(board->whiteToMove);

  const std::string turned = FaceBoardFrame(frame, platform::BoardFacing::Black);
  const auto whiteAt = turned.find("White's Time : " + C1 + "5:00");
  const auto blackAt = turned.find("Black's Time : " + C1 + "5:00");
  ASSERT_NE(whiteAt, std::string::npos);
  ASSERT_NE(blackAt, std::string::npos);
  EXPECT_LT(whiteAt, blackAt) << "White above, Black below";
  EXPECT_LT(turned.find("White"), turned.find("Black"));
}

// The Remote Node: a board's frame with clocks, as the Local sends it.
std::string FrameWithClocks(std::string_view white, std::string_view black, bool whiteToMove) {
  const std::string top = whiteToMove ? "Black" : "White";
  const std::string bottom = whiteToMove ? "White" : "Black";
  const auto clockLine = [](const std::string& side, std::string_view time) {
    return C1 + std::string(19, ' ') + side + std::string(11, ' ') + C0 + "          " + side +
           "'s Time : " + C1 + std::string(time) + CR;
  };
  return "\x18  " + CR + clockLine(top, whiteToMove ? black : white) + "(the board)" + CR +
         clockLine(bottom, whiteToMove ? white : black) + C0 + "\x18";
}

struct RemoteBench : HeadlessStation {
  RemoteBench() {
    station.blankScreen = video.bytes();
    script.pause(5s);
    script.call([this] { sent(); });
  }
  void runUntilIdle() {
    try {
      RunRemoteNode(station);
    } catch (const testing::ScriptExhausted& dry) {
      EXPECT_NE(std::string(dry.what()).find("waited for input"), std::string::npos) << dry.what();
    }
  }
  std::string board(int row) const {
    std::string text = cells(10 + row, 2, 78);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
};

TEST(GameClock, TheRemoteCountsTheSideToMovesTimeDownBetweenBoardsAndStopsAtZero) {
  RemoteBench bench;
  bench.script.line(FrameWithClocks("4:57", "0:12", false));
  std::vector<std::string> seen;
  const auto look = [&] { bench.script.call([&] { seen.push_back(bench.board(4)); }); };
  look();
  bench.script.pause(2500ms);
  look();
  bench.script.pause(9s);
  look();
  std::size_t waitsBefore = 0;
  bench.script.call([&] { waitsBefore = bench.script.waits(); });
  bench.script.pause(5s);
  look();
  bench.runUntilIdle();

  const std::string label = std::string(19, ' ') + "Black" + std::string(11, ' ') + "          Black's Time : ";
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], label + "0:12");
  EXPECT_EQ(seen[1], label + "0:09.5");
  EXPECT_EQ(seen[2], label + "0:00.5");
  EXPECT_EQ(seen[3], label + "0:00.0");
  EXPECT_EQ(bench.board(2).substr(bench.board(2).size() - 4), "4:57");
  EXPECT_EQ(bench.sent(), "") << "nothing on the line";
  // Fallen to zero: the station sleeps again (it woke each tenth till then).
  EXPECT_LE(bench.script.waits() - waitsBefore, 10u);
}

TEST(GameClock, TheRemoteLeavesStandingClocksAndBoardsWithoutClocksAlone) {
  std::vector<std::size_t> waits;
  for (const std::string& frame :
       {FrameWithClocks("4:57", "5:00 stopped", false), std::string("\x18  \rNo clocks here\r\x18")}) {
    RemoteBench bench;
    bench.script.line(frame);
    std::string before, after;
    bench.script.call([&] { before = bench.screenText(); });
    std::size_t waitsBefore = 0;
    bench.script.call([&] { waitsBefore = bench.script.waits(); });
    bench.script.pause(30s);
    bench.script.call([&] { after = bench.screenText(); });
    bench.runUntilIdle();
    EXPECT_EQ(before, after);
    waits.push_back(bench.script.waits() - waitsBefore);
  }
  // Half a minute asleep, as with no clock at all.
  EXPECT_EQ(waits[0], waits[1]);
  EXPECT_LE(waits[1], 3u);
}

TEST(GameClock, TheOptionsTakeATimeControlAndTheLinesDelayAndRate) {
  struct Case {
    const char* argument;
    const char* clock;
    const char* delay;
    const char* rate;
    bool good;
    const char* problem;
  } cases[] = {
      {"", nullptr, nullptr, nullptr, true, ""},
      {"5+3", "nonsense", nullptr, nullptr, true, ""},  // the argument wins
      {"", "40/90+30", "250", "9600", true, ""},
      {"", "5x", nullptr, nullptr, false, "ROOKLINE_CLOCK=\"5x\": "},
      {"5x", nullptr, nullptr, nullptr, false, "--clock \"5x\": "},
      {"", nullptr, "-5", nullptr, false, "ROOKLINE_LINE_DELAY=\"-5\": "},
      {"", nullptr, "10001", nullptr, false, "ROOKLINE_LINE_DELAY=\"10001\": "},
      {"", nullptr, "2 0", nullptr, false, "ROOKLINE_LINE_DELAY="},
      {"", nullptr, nullptr, "12", false, "ROOKLINE_LINE_RATE=\"12\": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.argument) + " " + (c.clock ? c.clock : "-"));
    const auto lookup = [&](const char* name) -> const char* {
      const std::string_view n = name;
      if (n == "ROOKLINE_CLOCK") return c.clock;
      if (n == "ROOKLINE_LINE_DELAY") return c.delay;
      if (n == "ROOKLINE_LINE_RATE") return c.rate;
      return nullptr;
    };
    std::string problem;
    const auto options = ReadClockOptions(lookup, c.argument, problem);
    EXPECT_EQ(options.has_value(), c.good) << problem;
    if (!c.good) {
      EXPECT_TRUE(problem.starts_with(c.problem)) << problem;
    }
    if (c.good && c.delay != nullptr) {
      EXPECT_EQ(options->lineDelay, 250ms);
      EXPECT_EQ(options->lineRate, 9600);
      EXPECT_EQ(options->control->periodMoves, 40);
    }
  }
}

TEST(GameClock, TheClockOptionIsTheCallingStationsAndMustBeAControl) {
  struct Case {
    std::vector<std::string_view> arguments;
    bool runs;
    std::string clock;
  } cases[] = {
      {{"--clock", "5+3"}, true, "5+3"},
      {{"--referee", "--clock", "40/90+30", "--call", "robot"}, true, "40/90+30"},
      {{"--clock", "5x"}, false, ""},
      {{"--clock"}, false, ""},
      {{"--clock", "5", "--clock", "5"}, false, ""},
      {{"--clock", "5", "--answer"}, false, ""},
  };
  for (const Case& c : cases) {
    const CommandLineAnswer answer = AnswerCommandLine(c.arguments, "/usr/share/rookline");
    EXPECT_EQ(answer.runStation, c.runs) << answer.errorLine;
    EXPECT_EQ(answer.clock, c.clock);
    if (!c.runs) {
      EXPECT_EQ(answer.exitCode, kBadArgumentsExit);
      EXPECT_EQ(answer.errorLine.find('\n'), std::string::npos);
      EXPECT_FALSE(answer.errorLine.empty());
    }
  }
}

// The program itself: a bad time control, delay or rate stops it at once
// with one line and status 2, before any terminal is touched.
TEST(GameClock, ABadClockOptionStopsTheProgramInOneLine) {
  const char* fromTest = std::getenv("ROOKLINE_BINARY");
  const std::filesystem::path program =
      fromTest != nullptr
          ? std::filesystem::path(fromTest)
          : std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "rookline";
  ASSERT_TRUE(std::filesystem::exists(program)) << program << " is not built";
  struct Case {
    std::string run;
    std::string said;
  } cases[] = {
      {"ROOKLINE_CLOCK=5x '" + program.string() + "'", "rookline: ROOKLINE_CLOCK=\"5x\": "},
      {"ROOKLINE_LINE_DELAY=soon '" + program.string() + "'", "rookline: ROOKLINE_LINE_DELAY=\"soon\": "},
      {"'" + program.string() + "' --clock 5x", "rookline: --clock \"5x\": "},
  };
  for (const Case& c : cases) {
    FILE* pipe = popen((c.run + " </dev/null 2>&1 >/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 512> buffer{};
    for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
      output.append(buffer.data(), got);
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << c.run;
    EXPECT_EQ(WEXITSTATUS(status), 2) << c.run;
    EXPECT_TRUE(output.starts_with(c.said)) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
  }
}

}  // namespace
}  // namespace rookline::node
