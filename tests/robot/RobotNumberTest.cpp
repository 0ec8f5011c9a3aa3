/*
 * Checks the path from a dialled string to the robot's settings. IsRobotNumber decides whether the
 * string asks for the robot at all, and ReadRobotNumber then turns its words into options or a
 * one-line problem. The last test goes the other way: it writes options out as arguments and
 * expects ReadRobotOptions to give the same settings back.
 */
#include <gtest/gtest.h>

#include "robot/RobotNumber.h"

namespace rookline::robot {
namespace {

TEST(RobotNumber, SideLevelAndTimeInAnyOrderAndCase) {
  struct Case {
    std::string_view dial;
    bool white;
    int level;
    int ms;
  };
  // A trailing s makes a number the time: "robot 5" sets level 5, while "robot 3s" keeps level 10
  // and gives 3000 ms. A number before the word, as in "9 robot", sets nothing.
  const Case cases[] = {
      {"robot", false, 10, 1000},         {"ROBOT", false, 10, 1000},
      {"Robot-White", true, 10, 1000},    {"robot-w", true, 10, 1000},
      {"robot b", false, 10, 1000},       {"robot 5", false, 5, 1000},
      {"robot-0", false, 0, 1000},        {"robot 20", false, 20, 1000},
      {"robot 3s", false, 10, 3000},      {"robot-w 20 10s", true, 20, 10000},
      {"robot 10s-w-3", true, 3, 10000},  {"9 robot", false, 10, 1000},
      {"robot  5", false, 5, 1000},       {"robot-", false, 10, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dial);
    ASSERT_TRUE(IsRobotNumber(c.dial));
    std::string problem;
    const auto options = ReadRobotNumber(c.dial, problem);
    ASSERT_TRUE(options) << problem;
    EXPECT_EQ(options->playsWhite, c.white);
    EXPECT_EQ(options->level, c.level);
    EXPECT_EQ(options->thinkingMs, c.ms);
    EXPECT_TRUE(options->engine.empty());
  }
}

TEST(RobotNumber, OtherNumbersAreNotTheRobotsAndItsBadWordsAreSaidInOneLine) {
  for (const std::string_view dial :
       {"555-1234", "robots", "robot.lan:6464", "myrobot", "", "127.0.0.1:6464", "robo"}) {
    EXPECT_FALSE(IsRobotNumber(dial)) << dial;
  }
  // These pass IsRobotNumber, so the fault must come from ReadRobotNumber: "robot 21" is one past
  // the top level, 20.
  for (const std::string_view dial : {"robot-purple", "robot 21", "robot 0s", "robot 601s", "robot-x",
                                      "robot 5m", "robot-1.lan"}) {
    SCOPED_TRACE(dial);
    ASSERT_TRUE(IsRobotNumber(dial));
    std::string problem;
    EXPECT_FALSE(ReadRobotNumber(dial, problem));
    EXPECT_FALSE(problem.empty());
    EXPECT_LE(problem.size(), 76u) << "one line of the Message Window";
  }
}

TEST(RobotNumber, ArgumentsStartTheSameRobotTheOptionsDescribe) {
  RobotOptions options;
  options.playsWhite = true;
  options.level = 3;
  options.thinkingMs = 2000;
  options.engine = "/usr/games/stockfish";
  const std::vector<std::string> arguments = RobotArguments(options);
  // RobotArguments leaves out --robot itself, so it is put in front here. The views point into
  // `arguments`, which must outlive `read`.
  std::vector<std::string_view> read = {"--robot"};
  for (const std::string& argument : arguments) read.emplace_back(argument);
  std::string problem;
  const auto back = ReadRobotOptions(read, problem);
  ASSERT_TRUE(back) << problem;
  EXPECT_TRUE(back->playsWhite);
  EXPECT_EQ(back->level, 3);
  EXPECT_EQ(back->thinkingMs, 2000);
  EXPECT_EQ(back->engine, "/usr/games/stockfish");
  EXPECT_EQ(back->lineFd, -1);
}

}  // namespace
}  // namespace rookline::robot
