// The robot as a number, below the modem: the child joined by a socket
// pair, how it is ended, and what a dial says when the robot cannot come.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "node/RobotCalls.h"
#include "platform/process/LinkedChild.h"

namespace rookline::node {
namespace {

// Signal 0 sends nothing and only asks whether the pid can be signalled; an error other than
// ESRCH, such as EPERM, still means a process is there. A zombie counts as existing too, so false
// proves that the child was reaped and not merely killed.
bool Exists(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// Waits at most five seconds, so a silent child fails the test instead of hanging it. A timeout, a
// closed far end and a read error all come back as the empty string.
std::string ReadSome(int fd) {
  pollfd ready{fd, POLLIN, 0};
  if (::poll(&ready, 1, 5000) != 1) return {};
  char buffer[64];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
}

TEST(LinkedChild, TheChildsLineIsDescriptorThreeAndItIsReapedWithItsObject) {
  std::string error;
  // The shell answers on the same descriptor it read from, which shows that the line runs both
  // ways. Its exec keeps the pid, so the sleep is the very process that has to be gone after the
  // reset.
  auto child = platform::LinkedChild::start(
      "/bin/sh", {"-c", "read line <&3; echo \"got $line\" >&3; exec sleep 60"}, {}, error);
  ASSERT_TRUE(child) << error;
  const pid_t pid = child->pid();
  // From here the descriptor belongs to the test, which closes it itself after the child object is
  // gone.
  const int line = child->takeLine();
  ASSERT_GE(line, 0);
  EXPECT_EQ(child->takeLine(), -1) << "handed over once";
  ASSERT_EQ(::write(line, "e2e4\n", 5), 5);
  EXPECT_EQ(ReadSome(line), "got e2e4\n");
  child.reset();
  EXPECT_FALSE(Exists(pid)) << "killed and reaped: no zombie left";
  ::close(line);
}

TEST(LinkedChild, AChildThatIgnoresTheRequestToEndIsKilledAfterItsGraceTime) {
  std::string error;
  // "ready" is printed only after the trap is set. Reading it before stop() makes sure the request
  // to end meets a shell that already ignores it.
  auto child = platform::LinkedChild::start(
      "/bin/sh", {"-c", "trap '' TERM; echo ready >&3; while :; do sleep 1; done"}, {}, error);
  ASSERT_TRUE(child) << error;
  const pid_t pid = child->pid();
  const int line = child->takeLine();
  EXPECT_EQ(ReadSome(line), "ready\n");
  child->stop();
  // The child object is still alive here, so stop() by itself must have killed and reaped the
  // process, without help from the destructor.
  EXPECT_FALSE(Exists(pid));
  ::close(line);
}

TEST(LinkedChild, AProgramThatCannotRunEndsAtOnce) {
  std::string error;
  auto child = platform::LinkedChild::start("/nonexistent/robot", {}, {}, error);
  ASSERT_TRUE(child) << "the fork succeeds; the exec fails in the child";
  const int line = child->takeLine();
  EXPECT_EQ(ReadSome(line), "") << "its end closes: the call falls";
  child.reset();
  ::close(line);
}

TEST(RobotCalls, OnlyTheRobotsNumbersAndWhyTheRobotCannotCome) {
  RobotCalls noEngine("/bin/true", "/nonexistent/stockfish");
  // No result at all means the number is not the robot's. A robot number that cannot be served
  // gives a result with a negative line and the reason in refusal.
  EXPECT_FALSE(noEngine.dial("555-1234"));
  EXPECT_FALSE(noEngine.dial("robots.lan:6464"));
  const auto missing = noEngine.dial("Robot-White 5");
  ASSERT_TRUE(missing);
  EXPECT_LT(missing->line, 0);
  EXPECT_EQ(missing->refusal, kNoEngineForRobot);
  EXPECT_NE(missing->refusal.find("apt-get install stockfish"), std::string::npos);
  EXPECT_EQ(noEngine.robotPid(), -1) << "nothing started";
  // The engine is missing here as well, yet the refusal speaks of the colour: the word after
  // "robot-" is judged before the engine is looked for.
  const auto badWord = noEngine.dial("robot-purple");
  ASSERT_TRUE(badWord);
  EXPECT_LT(badWord->line, 0);
  EXPECT_NE(badWord->refusal.find("white or black"), std::string::npos);
}

TEST(RobotCalls, TheRobotStartedForACallEndsWhenTheCallEnds) {
  // A stand-in for the program: whatever it is told, it keeps its line and
  // waits.
  const std::filesystem::path standIn =
      std::filesystem::temp_directory_path() / ("rookline-robot-" + std::to_string(::getpid()));
  // The temporary stream is closed at the end of the statement, so the script is complete on disk
  // before it is run.
  std::ofstream(standIn) << "#!/bin/sh\nexec sleep 60\n";
  std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
  RobotCalls calls(standIn.string(), "/bin/sh");
  const auto call = calls.dial("robot");
  ASSERT_TRUE(call);
  ASSERT_GE(call->line, 0) << call->refusal;
  // The pid is kept now because robotPid() gives -1 once the call has been hung up.
  const pid_t robot = calls.robotPid();
  ASSERT_GT(robot, 0);
  EXPECT_TRUE(Exists(robot));
  calls.hungUp();
  EXPECT_EQ(calls.robotPid(), -1);
  EXPECT_FALSE(Exists(robot));
  ::close(call->line);
  std::filesystem::remove(standIn);
}

// The robot of a station on the clock is told the station's time control
// and plays on it; off the clock it is told none.
TEST(RobotCalls, TheStationsTimeControlGoesToItsRobot) {
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("rookline-robot-clock-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  const auto standIn = directory / "stand-in";
  const auto heard = directory / "arguments";
  // echo joins the arguments with single spaces on one line, so an option and its value can be
  // searched for as one string.
  std::ofstream(standIn) << "#!/bin/sh\necho \"$@\" > '" << heard.string() << "'\nexec sleep 60\n";
  std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
  const auto argumentsOfCall = [&](std::optional<game::TimeControl> clock) {
    // Without this the second call could read the arguments left by the first.
    std::filesystem::remove(heard);
    RobotCalls calls(standIn.string(), "/bin/sh", clock);
    const auto call = calls.dial("robot-white");
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a lambda returning a
    // string does not allow.
    EXPECT_TRUE(call && call->line >= 0);
    std::string arguments;
    // Up to 500 tries 10 ms apart, about five seconds. The shell creates the file before echo
    // fills it, so the loop waits for text and not for the file to exist.
    for (int i = 0; i < 500 && arguments.empty(); ++i) {
      std::ifstream file(heard);
      std::getline(file, arguments);
      if (arguments.empty()) ::usleep(10000);
    }
    if (call && call->line >= 0) ::close(call->line);
    return arguments;
  };
  const auto control = game::ParseTimeControl("40/90+30");
  ASSERT_TRUE(control.control.has_value()) << control.problem;
  const std::string onClock = argumentsOfCall(control.control);
  EXPECT_NE(onClock.find("--robot-side white"), std::string::npos) << onClock;
  EXPECT_NE(onClock.find("--clock 40/90+30"), std::string::npos) << onClock;
  const std::string offClock = argumentsOfCall(std::nullopt);
  // This also shows that arguments did arrive; an empty string would pass the check for a missing
  // --clock too.
  EXPECT_NE(offClock.find("--robot-side white"), std::string::npos) << offClock;
  EXPECT_EQ(offClock.find("--clock"), std::string::npos) << offClock;
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace rookline::node
