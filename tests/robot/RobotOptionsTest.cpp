// The robot's command line: its defaults, each option, and one clear line
// for each bad value.
#include <gtest/gtest.h>

#include "robot/RobotNumber.h"
#include "robot/RobotOptions.h"

namespace rookline::robot {
namespace {

// Taking the vector by value lets a test write its arguments as a braced list.
std::optional<RobotOptions> Read(std::vector<std::string_view> arguments, std::string& problem) {
  return ReadRobotOptions(arguments, problem);
}

TEST(RobotOptions, DefaultsAndEachOption) {
  std::string problem;
  const auto defaults = Read({"--robot"}, problem);
  ASSERT_TRUE(defaults.has_value());
  EXPECT_FALSE(defaults->playsWhite);
  EXPECT_EQ(defaults->level, 10);
  EXPECT_EQ(defaults->thinkingMs, 1000);
  EXPECT_TRUE(defaults->engine.empty());
  // --robot stands between its own options here, so its place in the line must not matter. Level 0
  // is the lowest allowed and has to be kept, not taken for "no level given".
  const auto chosen = Read({"--robot-side", "white", "--robot", "--robot-level", "0",
                            "--robot-time", "250", "--engine", "/opt/engine"},
                           problem);
  ASSERT_TRUE(chosen.has_value()) << problem;
  EXPECT_TRUE(chosen->playsWhite);
  EXPECT_EQ(chosen->level, 0);
  EXPECT_EQ(chosen->thinkingMs, 250);
  EXPECT_EQ(chosen->engine, "/opt/engine");
  EXPECT_EQ(DescribeRobotPlay(*chosen), "white, level 0, 250 ms a move");
}

// A command line that must be refused, with the exact text expected in `problem`.
struct BadLine {
  std::vector<std::string_view> arguments;
  std::string problem;
};

TEST(RobotOptions, BadValuesAreRefusedInOneLine) {
  // The whole value has to be a number, so "5x" is not read as 5. A value that is missing and one
  // that is empty are different cases: --robot-time at the end of the line "needs a value", while
  // --engine with an empty string is told what it takes.
  const std::vector<BadLine> cases = {
      {{"--robot", "--robot-side", "red"}, "--robot-side takes black or white, not \"red\""},
      {{"--robot", "--robot-level", "21"}, "--robot-level takes a number from 0 to 20, not \"21\""},
      {{"--robot", "--robot-level", "-1"}, "--robot-level takes a number from 0 to 20, not \"-1\""},
      {{"--robot", "--robot-level", "5x"}, "--robot-level takes a number from 0 to 20, not \"5x\""},
      {{"--robot", "--robot-time", "0"},
       "--robot-time takes milliseconds from 1 to 600000, not \"0\""},
      {{"--robot", "--robot-time"}, "--robot-time needs a value"},
      {{"--robot", "--engine", ""}, "--engine needs the path of a UCI chess engine"},
      {{"--robot", "--help"}, "unknown argument \"--help\""},
      {{"--robot-level", "3"}, "the robot's options need --robot"},
  };
  for (const auto& c : cases) {
    std::string problem;
    EXPECT_FALSE(Read(c.arguments, problem).has_value()) << c.problem;
    EXPECT_EQ(problem, c.problem);
    EXPECT_EQ(problem.find('\n'), std::string::npos);
  }
}

// The Local that starts a robot hands it its time control; the robot
// reads it as the station does and passes it on unchanged.
TEST(RobotOptions, TheCallersClockIsTakenAndPassedOn) {
  std::string problem;
  // "5+3" is five minutes for the game and three seconds added per move, so base and increment are
  // in different units.
  const auto onClock = Read({"--robot", "--clock", "5+3"}, problem);
  ASSERT_TRUE(onClock.has_value()) << problem;
  ASSERT_TRUE(onClock->clock.has_value());
  EXPECT_EQ(onClock->clock->base, std::chrono::minutes(5));
  EXPECT_EQ(onClock->clock->increment, std::chrono::seconds(3));
  // With a clock the description names the time control in place of the milliseconds a move,
  // though thinkingMs still has its default.
  EXPECT_EQ(DescribeRobotPlay(*onClock), "black, level 10, on the clock 5+3");
  EXPECT_FALSE(Read({"--robot"}, problem)->clock.has_value());

  for (const std::string_view control : {"5", "5+3", "5d3", "40/90+30"}) {
    const auto options = Read({"--robot", "--clock", control}, problem);
    ASSERT_TRUE(options.has_value()) << control << ": " << problem;
    std::vector<std::string> arguments = {"--robot"};
    for (auto& argument : RobotArguments(*options)) arguments.push_back(argument);
    // The views are made only once `arguments` is complete: a later push_back could move the
    // strings and leave earlier views dangling.
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    const auto again = Read(views, problem);
    ASSERT_TRUE(again.has_value()) << control << ": " << problem;
    // The parsed clocks are compared, not their text, so RobotArguments may spell a control
    // differently as long as it reads back the same.
    EXPECT_EQ(again->clock, options->clock) << control;
  }

  const auto bad = Read({"--robot", "--clock", "five"}, problem);
  EXPECT_FALSE(bad.has_value());
  // rfind from position 0 can match only at the very start, so this checks the prefix; the next
  // check wants a reason after it.
  EXPECT_EQ(problem.rfind("--clock: ", 0), 0u) << problem;
  EXPECT_GT(problem.size(), std::string("--clock: ").size());
  EXPECT_EQ(problem.find('\n'), std::string::npos);
}

TEST(RobotOptions, OnlyTheRobotsArgumentsAskForIt) {
  // One of the robot's options is enough to ask for it, even without --robot. ReadRobotOptions can
  // then refuse such a line with its own message, as it does for --robot-level alone.
  EXPECT_TRUE(AsksForRobot(std::vector<std::string_view>{"--robot-time", "5"}));
  EXPECT_TRUE(AsksForRobot(std::vector<std::string_view>{"--robot"}));
  EXPECT_FALSE(AsksForRobot(std::vector<std::string_view>{"--help"}));
  // The station's own clock asks for no robot.
  EXPECT_FALSE(AsksForRobot(std::vector<std::string_view>{"--clock", "5+3"}));
  // Starting with "--robot" is not enough: here it is a file name given to another option.
  EXPECT_FALSE(AsksForRobot(std::vector<std::string_view>{"--export-pgn", "--robot.RL"}));
}

}  // namespace
}  // namespace rookline::robot
