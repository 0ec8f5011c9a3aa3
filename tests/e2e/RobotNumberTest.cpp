// `rookline --call robot`: a station started in a folder of its own, with no
// settings file and no phone book entry for a robot, dials the robot at
// once; the robot it starts for the call greets, the referee is on, and
// the first move typed is answered on the board. The robot process is gone
// when the station ends, however it ends: Esc, SIGTERM, or SIGKILL (then
// by its parent-death signal).
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <thread>

#include "e2e/LinePeers.h"
#include "e2e/RunningStation.h"

namespace rookline::e2e {
namespace {

// The processes whose parent is `parent` and whose command line holds
// `word`.
std::vector<int> ChildrenWith(int parent, std::string_view word) {
  std::vector<int> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid != parent) continue;
    std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
    const std::string command((std::istreambuf_iterator<char>(cmdline)), {});
    if (command.find(word) != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

// Gone: no such process, or one that has ended and waits only to be reaped
// by whoever its parent now is.
bool Gone(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

bool GoneWithin(int pid, Clock::duration patience) {
  const auto deadline = Clock::now() + patience;
  while (Clock::now() < deadline) {
    if (Gone(pid)) return true;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return Gone(pid);
}

class RobotNumber : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::path("/tmp") / "rookline-robot-number-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) FAIL() << "no temporary directory";
    base_ = pattern;
    tmux_.emplace(base_);
  }
  void TearDown() override {
    if (HasFailure()) {
      if (local_) std::cout << "--- local at the end:\n" << local_->screen().text();
      std::cout << "kept for a look: " << base_ << "\n";
    }
    local_.reset();
    tmux_.reset();
    if (!HasFailure()) {
      std::error_code ignored;
      std::filesystem::remove_all(base_, ignored);
    }
  }

  // `rookline --call robot` from a folder with nothing in it; returns the
  // robot's process once it has greeted.
  int callRobot() {
    local_.emplace(*tmux_, base_ / "local", "local", FreeLoopbackPort());
    local_->leaveOutConfiguration();
    local_->setArguments("--call robot-w-0-1s");
    local_->start("Rookline's robot");
    const std::vector<int> robots = ChildrenWith(local_->pid(), "--robot-line-fd");
    EXPECT_EQ(robots.size(), 1u) << "one robot, the station's child";
    EXPECT_FALSE(std::filesystem::exists(base_ / "local" / "rookline.cfg"));
    return robots.empty() ? -1 : robots.front();
  }

  std::filesystem::path base_;
  std::optional<Tmux> tmux_;
  std::optional<RunningStation> local_;
};

TEST_F(RobotNumber, TheRobotsFirstMoveIsOnTheBoardAndEscEndsTheRobotWithTheStation) {
  const int robot = callRobot();
  ASSERT_GT(robot, 0);
  // The robot plays White: its first move comes by itself, and with it the
  // names box (the game's first move).
  Screen last;
  ASSERT_TRUE(local_->waitForText("Enter name of white player", RunningStation::kPatience, &last))
      << last.text();
  local_->type("Robot");
  local_->press({"Enter"});
  ASSERT_TRUE(local_->waitForText("Enter name of black player", RunningStation::kPatience, &last))
      << last.text();
  local_->type("Ada");
  local_->press({"Enter"});
  ASSERT_TRUE(local_->waitFor(
      [](const Screen& s) {
        const std::string board = Printable(s.boardWindow());
        const auto at = board.find("Last Move : ");
        return s.contains("White Player : Robot") && at != std::string::npos &&
               at + 12 < board.size() && board[at + 12] != ' ';
      },
      RunningStation::kPatience, &last))
      << last.text();
  // The referee is on for the robot's game: a pawn's step aside is refused.
  local_->type("[e7d6");
  ASSERT_TRUE(local_->waitForText("diagonally only to take", RunningStation::kPatience, &last))
      << last.text();
  local_->type("[e7e5");
  ASSERT_TRUE(local_->waitFor([](const Screen& s) { return s.contains("Move : #2"); },
                              RunningStation::kPatience, &last))
      << last.text();
  EXPECT_FALSE(Gone(robot));

  local_->press({"Escape"});
  ASSERT_TRUE(local_->waitForText("Verify", RunningStation::kPatience, &last)) << last.text();
  local_->press({"Left"});
  local_->press({"Enter"});
  EXPECT_EQ(local_->waitForExit(), 0);
  EXPECT_TRUE(GoneWithin(robot, seconds(1))) << "the station reaps its robot before it ends";
}

TEST_F(RobotNumber, SigtermOfTheStationEndsItsRobot) {
  const int robot = callRobot();
  ASSERT_GT(robot, 0);
  local_->signal(SIGTERM);
  EXPECT_EQ(local_->waitForExit(), 128 + SIGTERM);
  EXPECT_TRUE(GoneWithin(robot, seconds(1)));
}

TEST_F(RobotNumber, AKilledStationsRobotEndsByItself) {
  const int robot = callRobot();
  ASSERT_GT(robot, 0);
  local_->signal(SIGKILL);
  EXPECT_TRUE(GoneWithin(robot, seconds(5))) << "the robot outlived its station";
}

// --answer: past the menu to the answering modem, which says where calls
// reach it; a Local started with --call then reaches it there.
TEST_F(RobotNumber, AnAnsweringStationSaysWhereCallsReachIt) {
  const std::uint16_t port = FreeLoopbackPort();
  RunningStation remote(*tmux_, base_ / "remote", "remote", port);
  remote.leaveOutConfiguration();
  remote.setArguments("--answer");
  remote.start("Calls reach this station at 127.0.0.1:" + std::to_string(port) + ".");
  EXPECT_TRUE(remote.screen().contains("No rookline.cfg here")) << remote.screen().text();
  local_.emplace(*tmux_, base_ / "local", "local", FreeLoopbackPort(),
                 std::vector<PhoneBookEntry>{{std::string(kRemoteNumber), port}});
  local_->setArguments("--call " + std::string(kRemoteNumber));
  local_->start("CONNECT");
  Screen last;
  EXPECT_TRUE(remote.waitForText("CONNECT", RunningStation::kPatience, &last)) << last.text();
  EXPECT_TRUE(remote.waitFor([](const Screen& s) { return BoardShows(s, 1, ""); },
                             RunningStation::kPatience, &last))
      << last.text();
}

}  // namespace
}  // namespace rookline::e2e
