/*
 * Spawns the robot as a child process and watches it from outside: its messages through the
 * journal file, its state through /proc, its end through waitpid. The constructor returns as soon
 * as the process exists, so callers wait for a journal line before they use the port. The methods
 * share pid_: it is above zero while the child is unreaped, and waitForExit sets it to -1 once it
 * has the status, after which signal and the destructor do nothing.
 */
#include "e2e/RunningRobot.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/RunningStation.h"

extern char** environ;

namespace rookline::e2e {

RunningRobot::RunningRobot(const std::filesystem::path& directory, std::uint16_t port,
                           const std::vector<std::string>& arguments)
    : journal_(directory / "robot.journal"), port_(port) {
  std::filesystem::create_directories(directory);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    // Settings from the tester's own shell must not reach the robot, so it sees only the two
    // variables added below.
    if (variable.starts_with("ROOKLINE_")) continue;
    environment.emplace_back(variable);
  }
  environment.push_back("ROOKLINE_LISTEN=127.0.0.1:" + std::to_string(port));
  environment.push_back("ROOKLINE_LOG=" + (directory / "robot.log").string());
  std::vector<std::string> argv = {RooklineBinary().string(), "--robot"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());

  // These arrays point into the strings of argv and environment, so neither vector may change
  // between here and posix_spawn.
  std::vector<char*> args, env;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : environment) env.push_back(e.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, journal_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File actions run in the order they were added, so a relative journal path is still resolved
  // against the test's own directory.
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  const int failed = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start the robot");
}

RunningRobot::~RunningRobot() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string RunningRobot::journal() const { return ReadFile(journal_); }

bool RunningRobot::waitForJournal(std::string_view text, int count,
                                  Clock::duration patience) const {
  const auto deadline = Clock::now() + patience;
  for (;;) {
    const std::string now = journal();
    int found = 0;
    for (auto at = now.find(text); at != std::string::npos; at = now.find(text, at + 1)) ++found;
    if (found >= count) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
}

void RunningRobot::signal(int signo) {
  if (pid_ > 0) ::kill(pid_, signo);
}

std::optional<int> RunningRobot::waitForExit(Clock::duration patience) {
  const auto deadline = Clock::now() + patience;
  while (pid_ > 0) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Once reaped, the number may be given to another process; -1 keeps later calls from
      // signalling it.
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return std::nullopt;
}

std::vector<pid_t> RunningRobot::children() const {
  std::vector<pid_t> found;
  // Lists the children started by the robot's main thread. After waitForExit has reaped the robot
  // the path does not exist and the result is empty.
  std::ifstream file("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) +
                     "/children");
  pid_t child;
  while (file >> child) found.push_back(child);
  return found;
}

int RunningRobot::openDescriptors() const {
  int count = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd"))
    ++count;
  return count;
}

long RunningRobot::residentKb() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  // Also the answer when the process has gone and its status cannot be opened.
  return -1;
}

}  // namespace rookline::e2e
