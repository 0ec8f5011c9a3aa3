// A game against the robot on the clock: a Local on a 15-second clock
// with the referee on calls `rookline --robot`, which plays White, through
// a relay that logs what reaches the robot. The robot is given ten minutes
// a move of its own, yet answers on the game's clock, which it reads from
// the board; the Local's player never moves, so Black's flag falls: the
// Local says who won, and the same words reach the robot's station.
#include <gtest/gtest.h>

#include "e2e/LinePeers.h"
#include "e2e/RunningRobot.h"
#include "e2e/RunningStation.h"
#include "support/LineRelay.h"

namespace rookline::e2e {
namespace {

using testing::Direction;
using testing::LineRelay;
using testing::RelayedByte;

constexpr std::string_view kRobotNumber = "5557626";
constexpr std::string_view kTimeUp = "Black's time is up: White wins.";

class RobotOnTheClock : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::path("/tmp") / "rookline-robot-clock-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) FAIL() << "no temporary directory";
    base_ = pattern;
    tmux_.emplace(base_);
  }
  void TearDown() override {
    if (HasFailure()) {
      if (robot_) std::cout << "--- robot's journal:\n" << robot_->journal();
      if (local_) std::cout << "--- local at the end:\n" << local_->screen().text();
      std::cout << "kept for a look: " << base_ << "\n";
    }
    local_.reset();
    relay_.reset();
    robot_.reset();
    tmux_.reset();
    if (!HasFailure()) {
      std::error_code ignored;
      std::filesystem::remove_all(base_, ignored);
    }
  }

  // What the Local has sent that the relay delivered to the robot.
  std::string deliveredToRobot() {
    std::string text;
    for (const RelayedByte& byte : relay_->log(Direction::FromCaller))
      if (byte.isDelivered()) text += char(byte.byte);
    return text;
  }

  std::filesystem::path base_;
  std::optional<Tmux> tmux_;
  std::optional<RunningRobot> robot_;
  std::optional<LineRelay> relay_;
  std::optional<RunningStation> local_;
};

TEST_F(RobotOnTheClock, TheRobotPlaysOnTheGamesClockAndTheFlagFallsOnBothStations) {
  const std::uint16_t robotPort = FreeLoopbackPort();
  // A fixed time of ten minutes a move: only the clock makes it answer
  // in seconds.
  robot_.emplace(base_ / "robot", robotPort,
                 std::vector<std::string>{"--robot-side", "white", "--robot-time", "600000",
                                          "--robot-level", "1"});
  ASSERT_TRUE(robot_->waitForJournal("robot answering on the built-in modem at 127.0.0.1:"))
      << robot_->journal();
  relay_.emplace(robotPort, testing::LineShape{});
  local_.emplace(*tmux_, base_ / "local", "local", FreeLoopbackPort(),
                 std::vector<PhoneBookEntry>{{std::string(kRobotNumber), relay_->port()}});
  local_->setEnvironment("ROOKLINE_REFEREE", "on");
  local_->setEnvironment("ROOKLINE_CLOCK", "0.25");
  local_->start();
  local_->choose(Role::Local);
  local_->type("[dial");
  Screen last;
  ASSERT_TRUE(local_->waitForText("Number : ", RunningStation::kPatience, &last)) << last.text();
  local_->type(kRobotNumber);
  local_->press({"Enter"});
  ASSERT_TRUE(local_->waitForText("Rookline's robot", RunningStation::kPatience, &last))
      << last.text();

  // The robot's first move brings up the names.
  ASSERT_TRUE(local_->waitForText("Enter name of white player", seconds(10), &last))
      << "the robot did not move on its clock:\n"
      << last.text();
  local_->type("Robot");
  local_->press({"Enter"});
  ASSERT_TRUE(local_->waitForText("Enter name of black player", RunningStation::kPatience, &last))
      << last.text();
  local_->type("Tester");
  local_->press({"Enter"});

  // Black never moves: fifteen seconds later its flag falls.
  ASSERT_TRUE(local_->waitForText(kTimeUp, seconds(30), &last)) << last.text();
  EXPECT_TRUE(Contains(last.boardWindow(), "Black's Time : 0:00.0")) << last.text();
  EXPECT_TRUE(relay_->waitFor(
      Direction::FromCaller,
      [&](std::span<const RelayedByte> log) {
        std::string text;
        for (const RelayedByte& byte : log)
          if (byte.isDelivered()) text += char(byte.byte);
        return text.find(kTimeUp) != std::string::npos;
      },
      seconds(10)))
      << "the robot's station was not told:\n"
      << deliveredToRobot();
  // No move is played after the flag: the robot's next try, or the
  // player's, is refused.
  local_->type("[e7e5");
  EXPECT_TRUE(local_->waitForText("The time is up", RunningStation::kPatience, &last))
      << last.text();
}

}  // namespace
}  // namespace rookline::e2e
