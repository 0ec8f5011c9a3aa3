// The UCI engine client with real processes: Debian's stockfish, and small
// scripts that play an engine which dies, or never was one. Every child is
// reaped: none is left as a zombie.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "node/RobotProgram.h"
#include "platform/event/Clock.h"
#include "platform/event/PollWaiter.h"
#include "robot/UciEngine.h"
#include "support/ScratchDirectory.h"

namespace rookline::robot {
namespace {

// The process is gone and reaped: no such pid at all, not even a zombie.
bool Gone(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

struct UciEngineTest : ::testing::Test {
  std::string script(const std::string& name, const std::string& body) {
    const auto path = scratch.path() / name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
  }

  platform::SystemClock clock;
  platform::PollWaiter waiter{clock};
  testing::ScratchDirectory scratch{"rookline-uci"};
};

// A script engine: answers the handshake, and on "go" does `onGo`.
std::string EngineScript(const std::string& onGo) {
  return "while read line; do\n"
         "  case \"$line\" in\n"
         "    uci) echo 'id name Script Engine'; echo 'option name Skill Level type spin'; "
         "echo uciok ;;\n"
         "    isready) echo readyok ;;\n"
         "    go*) " + onGo + " ;;\n"
         "  esac\n"
         "done\n";
}

TEST_F(UciEngineTest, StockfishPlaysOnlyTheMovesItIsAllowed) {
  UciEngine engine(node::DefaultEngine(), 5, waiter);
  std::string problem;
  ASSERT_TRUE(engine.start(problem)) << problem;
  EXPECT_NE(engine.name().find("Stockfish"), std::string::npos) << engine.name();
  const int pid = engine.pid();
  // From the opening, restricted to one move it would never choose.
  const EngineQuestion question{"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                                {}, {"a2a3"}, 50};
  EXPECT_EQ(engine.bestMove(question), "a2a3");
  // A position given by its moves: after 1. e4 e5, restricted to two.
  const EngineQuestion after{"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                             {"e2e4", "e7e5"}, {"h2h3", "g1f3"}, 50};
  const auto move = engine.bestMove(after);
  ASSERT_TRUE(move.has_value());
  EXPECT_TRUE(*move == "h2h3" || *move == "g1f3") << *move;
  engine.stop();
  EXPECT_EQ(engine.pid(), 0);
  EXPECT_TRUE(Gone(pid));
}

TEST_F(UciEngineTest, AnEngineThatDiesIsReapedAndStartedAgain) {
  UciEngine engine(script("dies", EngineScript("exit 3")), 10, waiter);
  std::string problem;
  ASSERT_TRUE(engine.start(problem)) << problem;
  EXPECT_EQ(engine.name(), "Script Engine");
  const int first = engine.pid();
  const EngineQuestion question{"8/8/4k3/8/8/3K4/8/7R w - - 0 1", {}, {"h1h2"}, 10};
  EXPECT_FALSE(engine.bestMove(question).has_value());
  engine.stop();
  EXPECT_TRUE(Gone(first));
  ASSERT_TRUE(engine.start(problem)) << problem;
  EXPECT_NE(engine.pid(), first);
  EXPECT_GT(engine.pid(), 0);
}

// What the engine calls itself is said on standard error, in the journal
// and to the caller: no escape sequence of its gets through.
TEST_F(UciEngineTest, TheEnginesNameReachesNoTerminalRaw) {
  UciEngine engine(script("titled",
                          "while read line; do\n"
                          "  case \"$line\" in\n"
                          "    uci) printf 'id name \\033]0;owned\\007\\033[2JEvil %0200d\\n' 1; "
                          "echo uciok ;;\n"
                          "    isready) echo readyok ;;\n"
                          "  esac\n"
                          "done\n"),
                   10, waiter);
  std::string problem;
  ASSERT_TRUE(engine.start(problem)) << problem;
  const std::string name = engine.name();
  EXPECT_NE(name.find("Evil"), std::string::npos) << name;
  EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) { return c >= ' ' && c <= '~'; }))
      << name;
  EXPECT_LE(name.size(), UciEngine::kLongestName + 3);
}

// An engine that pours out its thoughts, and empty lines, while it thinks
// is still heard for its move.
TEST_F(UciEngineTest, ItsThoughtsDoNotHideItsMove) {
  UciEngine engine(script("chatty", EngineScript("i=0; while [ $i -lt 3000 ]; do "
                                                 "echo 'info depth 1 score cp 0'; echo; "
                                                 "i=$((i+1)); done; echo 'bestmove h1h2'")),
                   10, waiter);
  std::string problem;
  ASSERT_TRUE(engine.start(problem)) << problem;
  const EngineQuestion question{"8/8/4k3/8/8/3K4/8/7R w - - 0 1", {}, {"h1h2"}, 10};
  EXPECT_EQ(engine.bestMove(question), std::optional<std::string>("h1h2"));
}

TEST_F(UciEngineTest, AMoveItWasNotToPlayIsNoAnswer) {
  UciEngine engine(script("stubborn", EngineScript("echo 'bestmove e2e4'")), 10, waiter);
  std::string problem;
  ASSERT_TRUE(engine.start(problem)) << problem;
  const EngineQuestion question{"8/8/4k3/8/8/3K4/8/7R w - - 0 1", {}, {"h1h2"}, 10};
  EXPECT_FALSE(engine.bestMove(question).has_value());
}

// With the game's clock the engine is told both times, the increments and
// the moves to the next period, and shares out its own time; without it,
// it thinks the fixed time. Its move list stays last.
TEST(GoCommand, TellsTheClockOrTheFixedTime) {
  using std::chrono::milliseconds;
  const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  struct Case {
    const char* what;
    std::optional<EngineClock> clock;
    std::string go;
  };
  const std::vector<Case> cases = {
      {"no clock", std::nullopt, "go movetime 750 searchmoves e2e4 d2d4"},
      {"a bare time control",
       EngineClock{milliseconds(300000), milliseconds(299500), {}, {}, 0},
       "go wtime 300000 btime 299500 searchmoves e2e4 d2d4"},
      {"Fischer increments",
       EngineClock{milliseconds(61234), milliseconds(5000), milliseconds(3000), milliseconds(3000), 0},
       "go wtime 61234 btime 5000 winc 3000 binc 3000 searchmoves e2e4 d2d4"},
      {"moves to the next period",
       EngineClock{milliseconds(5400000), milliseconds(5400000), {}, {}, 40},
       "go wtime 5400000 btime 5400000 movestogo 40 searchmoves e2e4 d2d4"},
      {"a fallen flag is no time at all",
       EngineClock{milliseconds(-20), milliseconds(100), {}, {}, 0},
       "go wtime 0 btime 100 searchmoves e2e4 d2d4"},
  };
  for (const auto& c : cases) {
    EngineQuestion question{start, {}, {"e2e4", "d2d4"}, 750, c.clock};
    EXPECT_EQ(GoCommand(question), c.go) << c.what;
  }
}

TEST(MostThinking, IsTheFixedTimeOrAllTheMoverHasLeft) {
  using std::chrono::milliseconds;
  const EngineClock clock{milliseconds(7000), milliseconds(4000), {}, {}, 0};
  struct Case {
    std::string baseFen;
    std::vector<std::string> moves;
    std::optional<EngineClock> clock;
    milliseconds most;
  };
  const std::string whiteBase = "8/8/4k3/8/8/3K4/8/7R w - - 0 1";
  const std::string blackBase = "8/8/4k3/8/8/3K4/8/7R b - - 0 1";
  const std::vector<Case> cases = {
      {whiteBase, {}, std::nullopt, milliseconds(250)},
      {whiteBase, {}, clock, milliseconds(7000)},
      {whiteBase, {"h1h2"}, clock, milliseconds(4000)},
      {blackBase, {}, clock, milliseconds(4000)},
      {blackBase, {"e6e5"}, clock, milliseconds(7000)},
      {whiteBase, {}, EngineClock{milliseconds(-5), {}, {}, {}, 0}, milliseconds(0)},
  };
  for (const auto& c : cases) {
    const EngineQuestion question{c.baseFen, c.moves, {"h1h2"}, 250, c.clock};
    EXPECT_EQ(MostThinking(question), c.most) << c.baseFen << " +" << c.moves.size();
  }
}

// The go command reaches the engine as it stands.
TEST_F(UciEngineTest, TheClockReachesTheEngine) {
  const auto heard = scratch.path() / "heard";
  UciEngine engine(script("recorder", EngineScript("echo \"$line\" > '" + heard.string() +
                                                   "'; echo 'bestmove h1h2'")),
                   10, waiter);
  std::string problem;
  ASSERT_TRUE(engine.start(problem)) << problem;
  using std::chrono::milliseconds;
  const EngineQuestion question{"8/8/4k3/8/8/3K4/8/7R w - - 0 1", {}, {"h1h2"}, 10,
                                EngineClock{milliseconds(60000), milliseconds(59000),
                                            milliseconds(2000), milliseconds(2000), 0}};
  EXPECT_EQ(engine.bestMove(question), std::optional<std::string>("h1h2"));
  std::ifstream file(heard);
  std::string line;
  std::getline(file, line);
  EXPECT_EQ(line, "go wtime 60000 btime 59000 winc 2000 binc 2000 searchmoves h1h2");
}

// Stockfish on a clock with little left answers at once, and only with
// a move it may play.
TEST_F(UciEngineTest, StockfishPlaysOnTheClock) {
  UciEngine engine(node::DefaultEngine(), 5, waiter);
  std::string problem;
  ASSERT_TRUE(engine.start(problem)) << problem;
  using std::chrono::milliseconds;
  const EngineQuestion question{"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                                {"e2e4", "e7e5"}, {"h2h3", "g1f3"}, 60000,
                                EngineClock{milliseconds(300), milliseconds(300), {}, {}, 0}};
  const auto asked = clock.now();
  const auto move = engine.bestMove(question);
  ASSERT_TRUE(move.has_value());
  EXPECT_TRUE(*move == "h2h3" || *move == "g1f3") << *move;
  // Far less than the fixed time it would otherwise have been given.
  EXPECT_LT(clock.now() - asked, std::chrono::seconds(5));
}

// The engine is another program: it gets the environment without
// Rookline's own variables, so the line key stays with the station.
TEST_F(UciEngineTest, TheEngineDoesNotSeeTheLineKey) {
  ASSERT_EQ(::setenv("ROOKLINE_LINE_KEY", "a-key-for-the-station-only", 1), 0);
  ASSERT_EQ(::setenv("ROOKLINE_LISTEN", "127.0.0.1:6464", 1), 0);
  UciEngine engine(script("environment",
                          "read line\n"
                          "echo \"id name key=${ROOKLINE_LINE_KEY-none} listen=${ROOKLINE_LISTEN-none} "
                          "path=${PATH:+kept}\"\n"
                          "echo uciok\n"
                          "while read line; do [ \"$line\" = isready ] && echo readyok; done\n"),
                   10, waiter);
  std::string problem;
  const bool started = engine.start(problem);
  ::unsetenv("ROOKLINE_LINE_KEY");
  ::unsetenv("ROOKLINE_LISTEN");
  ASSERT_TRUE(started) << problem;
  EXPECT_EQ(engine.name(), "key=none listen=none path=kept");
}

TEST(ChildEnvironment, LeavesOutRooklinesOwnVariablesOnly) {
  const char* const parent[] = {"PATH=/usr/bin", "ROOKLINE_LINE_KEY=secret", "HOME=/home/ada",
                                "ROOKLINE_LINE_KEY_FILE=/k", "MY_ROOKLINE_X=1", "ROOKLINE=2",
                                nullptr};
  const std::vector<std::string> expected = {"PATH=/usr/bin", "HOME=/home/ada", "MY_ROOKLINE_X=1",
                                             "ROOKLINE=2"};
  EXPECT_EQ(platform::ChildEnvironment(parent), expected);
  EXPECT_TRUE(platform::ChildEnvironment(nullptr).empty());
}

TEST_F(UciEngineTest, WhatIsNoEngineIsSaidInOneLine) {
  std::string problem;
  UciEngine missing((scratch.path() / "no-such-engine").string(), 10, waiter);
  EXPECT_FALSE(missing.start(problem));
  EXPECT_NE(problem.find("No such file or directory"), std::string::npos) << problem;
  UciEngine silent(script("quits", "exit 0\n"), 10, waiter);
  EXPECT_FALSE(silent.start(problem));
  EXPECT_NE(problem.find("does not answer as a UCI chess engine"), std::string::npos) << problem;
  EXPECT_EQ(problem.find('\n'), std::string::npos);
  EXPECT_EQ(silent.pid(), 0);
}

}  // namespace
}  // namespace rookline::robot
