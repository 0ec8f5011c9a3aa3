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
