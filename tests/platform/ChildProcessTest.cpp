// A child whose reader vanishes, and a parent killed outright: neither may
// take the other down or leave it behind. The signal cases run in a child
// of the test (EXPECT_EXIT), so a SIGPIPE that got through fails one test
// instead of ending the test program.
#include "platform/process/ChildProcess.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>

#include "platform/system/QuietWrite.h"

namespace rookline::platform {
namespace {

// Whether SIGPIPE waits, blocked, for this thread or the process.
bool SigpipePending() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE) == 1;
}

bool SigpipeBlocked() {
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return sigismember(&mask, SIGPIPE) == 1;
}

// A pipe nobody reads any more.
std::array<int, 2> PipeWithoutReader() {
  std::array<int, 2> ends{-1, -1};
  if (::pipe(ends.data()) != 0) std::_Exit(10);
  ::close(ends[0]);
  return ends;
}

TEST(WriteWithoutSigpipe, AVanishedReaderIsEpipeWhateverTheSignalIsSetTo) {
  EXPECT_EXIT(
      {
        std::signal(SIGPIPE, SIG_DFL);
        const auto ends = PipeWithoutReader();
        const ssize_t n = WriteWithoutSigpipe(ends[1], "x", 1);
        const int error = errno;
        std::_Exit(n == -1 && error == EPIPE && !SigpipePending() && !SigpipeBlocked() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(WriteWithoutSigpipe, LeavesASigpipeThatWasAlreadyWaiting) {
  EXPECT_EXIT(
      {
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeOnly, nullptr);
        ::raise(SIGPIPE);
        const auto ends = PipeWithoutReader();
        const ssize_t n = WriteWithoutSigpipe(ends[1], "x", 1);
        // Still blocked (as the caller had it) and still waiting.
        std::_Exit(n == -1 && SigpipePending() && SigpipeBlocked() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Waits (a bounded while) for the child's next line.
std::optional<std::string> NextLine(ChildProcess& child) {
  for (int tries = 0; tries < 100; ++tries) {
    if (auto line = child.takeLine()) return line;
    if (child.ended()) return std::nullopt;
    std::vector<pollfd> fds;
    child.pollFds(fds);
    ::poll(fds.data(), fds.size(), 100);
    child.service();
  }
  return std::nullopt;
}

TEST(ChildProcess, AChildThatStopsReadingIsAFalseWriteNotASigpipe) {
  EXPECT_EXIT(
      {
        std::signal(SIGPIPE, SIG_DFL);
        std::string error;
        // It closes its input, says so, and lives on.
        auto child = ChildProcess::start("sh", {"-c", "exec 0<&-; echo closed; exec sleep 30"}, error);
        if (!child) std::_Exit(2);
        if (NextLine(*child) != "closed") std::_Exit(3);
        const bool wrote = child->writeLine("uci");
        std::_Exit(!wrote && !child->writeLine("again") && !SigpipePending() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The state letter of /proc/<pid>/stat: 'Z' for a zombie; nothing when
// the process is gone.
std::optional<char> ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return std::nullopt;
  const auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return std::nullopt;
  return text[close + 2];
}

TEST(ChildProcess, DiesWithAParentKilledOutright) {
  std::array<int, 2> told{-1, -1};
  ASSERT_EQ(::pipe(told.data()), 0);
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    ::close(told[0]);
    std::string error;
    auto child = ChildProcess::start("sleep", {"60"}, error);
    const pid_t pid = child ? child->pid() : -1;
    if (::write(told[1], &pid, sizeof pid) != ssize_t(sizeof pid)) std::_Exit(1);
    for (;;) ::pause();
  }
  ::close(told[1]);
  pid_t child = -1;
  ASSERT_EQ(::read(told[0], &child, sizeof child), ssize_t(sizeof child));
  ::close(told[0]);
  ASSERT_GT(child, 0);
  ::kill(parent, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(parent, &status, 0), parent);
  // The kernel kills it at once; a zombie left for init counts as gone.
  bool gone = false;
  for (int tries = 0; tries < 500 && !gone; ++tries) {
    const auto state = ProcessState(child);
    gone = !state || *state == 'Z' || *state == 'X';
    if (!gone) ::usleep(10'000);
  }
  EXPECT_TRUE(gone) << "the engine outlived the robot: pid " << child;
  if (!gone) ::kill(child, SIGKILL);
}

// A child that talks without end (yes(1)): what nobody takes is kept up to
// a bound, and then the child's pipe is no longer watched (it would wake
// the wait at once, again and again) nor read.
TEST(ChildProcess, KeepsABoundedNumberOfLinesNobodyTook) {
  std::string error;
  auto child = ChildProcess::start("yes", {}, error);
  ASSERT_TRUE(child) << error;
  for (int pass = 0; pass < 200; ++pass) {
    std::vector<pollfd> fds;
    child->pollFds(fds);
    if (fds.empty()) break;
    ::poll(fds.data(), fds.size(), 1000);
    child->service();
  }
  std::vector<pollfd> fds;
  child->pollFds(fds);
  EXPECT_TRUE(fds.empty());
  EXPECT_GE(child->queuedLines(), ChildProcess::kMaxQueued);
  EXPECT_LE(child->queuedLines(), ChildProcess::kMaxQueued + 4096);
  // A line taken makes room: it is read again.
  while (child->takeLine()) {
  }
  child->pollFds(fds);
  EXPECT_FALSE(fds.empty());
}

// Lines nobody wants are dropped as they come: they fill nothing.
TEST(ChildProcess, LinesNotWantedAreNotKept) {
  std::string error;
  auto child = ChildProcess::start("yes", {"info depth 1"}, error);
  ASSERT_TRUE(child) << error;
  child->keepOnly([](std::string_view line) { return !line.starts_with("info"); });
  for (int pass = 0; pass < 50; ++pass) {
    std::vector<pollfd> fds;
    child->pollFds(fds);
    ASSERT_FALSE(fds.empty());
    ::poll(fds.data(), fds.size(), 1000);
    child->service();  // returns, however fast the child writes
  }
  EXPECT_EQ(child->queuedLines(), 0u);
}

}  // namespace
}  // namespace rookline::platform
