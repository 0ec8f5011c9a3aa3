#include "platform/process/LinkedChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace rookline::platform {
namespace {

void CloseQuietly(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// In the child between fork and exec: only calls that are safe there.
[[noreturn]] void BecomeChild(pid_t parent, int line, int nothing, const char* program,
                              char* const* argv, char* const* envp) {
  // Ends with its parent, also one that is killed; a parent already gone
  // before this took effect is seen at once.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(127);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
  if (::dup2(nothing, STDIN_FILENO) < 0 || ::dup2(nothing, STDOUT_FILENO) < 0 ||
      ::dup2(nothing, STDERR_FILENO) < 0)
    ::_exit(127);
  if (line == LinkedChild::kChildLine) {
    ::fcntl(line, F_SETFD, 0);  // kept across exec
  } else if (::dup2(line, LinkedChild::kChildLine) < 0) {
    ::_exit(127);
  }
  // Nothing else of the parent's (its terminal, its sockets) goes along.
  ::syscall(SYS_close_range, LinkedChild::kChildLine + 1, ~0U, 0);
  ::execve(program, argv, envp);
  ::_exit(127);
}

}  // namespace

std::unique_ptr<LinkedChild> LinkedChild::start(const std::string& program,
                                                const std::vector<std::string>& arguments,
                                                const std::vector<std::string>& environment,
                                                std::string& error) {
  std::array<int, 2> ends{-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) {
    error = std::string("no connection for ") + program + ": " + std::strerror(errno);
    return nullptr;
  }
  int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (nothing < 0) {
    error = std::string("/dev/null: ") + std::strerror(errno);
    CloseQuietly(ends[0]);
    CloseQuietly(ends[1]);
    return nullptr;
  }
  // Everything the child needs is made before the fork.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) BecomeChild(parent, ends[1], nothing, program.c_str(), argv.data(), envp.data());
  const int forkError = errno;
  CloseQuietly(ends[1]);
  CloseQuietly(nothing);
  if (pid < 0) {
    error = program + ": " + std::strerror(forkError);
    CloseQuietly(ends[0]);
    return nullptr;
  }
  ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<LinkedChild>(new LinkedChild(pid, ends[0]));
}

LinkedChild::~LinkedChild() { stop(); }

int LinkedChild::takeLine() {
  const int line = line_;
  line_ = -1;
  return line;
}

void LinkedChild::stop() {
  CloseQuietly(line_);
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // Waits for its end on a descriptor, with a deadline: never longer than
  // the grace time, never by spinning.
  const int handle = int(::syscall(SYS_pidfd_open, pid_, 0));
  if (handle >= 0) {
    pollfd ended{handle, POLLIN, 0};
    int n;
    do {
      n = ::poll(&ended, 1, int(kGraceTime.count()));
    } while (n < 0 && errno == EINTR);
    ::close(handle);
  }
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid_, &status, WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == 0) {  // still there after its grace time
    ::kill(pid_, SIGKILL);
    do {
      done = ::waitpid(pid_, &status, 0);
    } while (done < 0 && errno == EINTR);
  }
  pid_ = -1;
}

}  // namespace rookline::platform
