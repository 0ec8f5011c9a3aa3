#include "platform/process/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/system/QuietWrite.h"

extern char** environ;

namespace rookline::platform {
namespace {

void CloseQuietly(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Where `program` is run from: itself when it names a path, else the first
// executable of that name in a folder of PATH.
std::optional<std::string> ProgramPath(std::string_view program) {
  if (program.find('/') != std::string_view::npos) return std::string(program);
  const char* path = std::getenv("PATH");
  if (path == nullptr || program.empty()) return std::nullopt;
  const std::string_view folders(path);
  for (std::size_t from = 0; from <= folders.size();) {
    const std::size_t end = std::min(folders.find(':', from), folders.size());
    std::string candidate(folders.substr(from, end - from));
    candidate = (candidate.empty() ? std::string(".") : candidate) + "/" + std::string(program);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    from = end + 1;
  }
  return std::nullopt;
}

// In the child between fork and exec: only async-signal-safe calls. It dies
// with the process that started it, even one killed outright, and starts
// with every signal at its default and none blocked, whatever this process
// ignores (SIGPIPE) or takes through a descriptor. What exec says when it
// fails goes back on `report`.
[[noreturn]] void BecomeChild(pid_t parent, int input, int output, int report, const char* path,
                              char* const* argv, char* const* envp) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have ended before the line above: nobody would kill us.
  if (::getppid() != parent) ::_exit(127);
  if (input == STDIN_FILENO) {
    ::fcntl(input, F_SETFD, 0);
  } else {
    ::dup2(input, STDIN_FILENO);
  }
  if (output == STDOUT_FILENO) {
    ::fcntl(output, F_SETFD, 0);
  } else {
    ::dup2(output, STDOUT_FILENO);
  }
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &byDefault, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(path, argv, envp);
  const int error = errno;
  [[maybe_unused]] const ssize_t told = ::write(report, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

std::vector<std::string> ChildEnvironment(const char* const* parent) {
  constexpr std::string_view kOwnPrefix = "ROOKLINE_";
  std::vector<std::string> out;
  for (; parent != nullptr && *parent != nullptr; ++parent) {
    const std::string_view entry(*parent);
    if (!entry.starts_with(kOwnPrefix)) out.emplace_back(entry);
  }
  return out;
}

bool ProgramOnPath(std::string_view name) {
  return name.find('/') == std::string_view::npos && ProgramPath(name).has_value();
}

std::unique_ptr<ChildProcess> ChildProcess::start(const std::string& program,
                                                  const std::vector<std::string>& arguments,
                                                  std::string& error) {
  const std::optional<std::string> path = ProgramPath(program);
  if (!path) {
    error = program + ": " + std::strerror(ENOENT);
    return nullptr;
  }
  std::array<int, 2> toChild{-1, -1};
  std::array<int, 2> fromChild{-1, -1};
  std::array<int, 2> report{-1, -1};  // exec's failure, from the child
  const auto closeAll = [&] {
    for (auto* pipe : {&toChild, &fromChild, &report}) {
      CloseQuietly((*pipe)[0]);
      CloseQuietly((*pipe)[1]);
    }
  };
  if (::pipe2(toChild.data(), O_CLOEXEC) != 0 || ::pipe2(fromChild.data(), O_CLOEXEC) != 0 ||
      ::pipe2(report.data(), O_CLOEXEC) != 0) {
    error = program + ": " + std::strerror(errno);
    closeAll();
    return nullptr;
  }
  // Everything the child needs is made before the fork: after it, the
  // child may not allocate.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const std::vector<std::string> environment = ChildEnvironment(environ);
  std::vector<char*> envp;
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0)
    BecomeChild(parent, toChild[0], fromChild[1], report[1], path->c_str(), argv.data(),
                envp.data());
  if (pid < 0) {
    error = program + ": " + std::strerror(errno);
    closeAll();
    return nullptr;
  }
  CloseQuietly(toChild[0]);
  CloseQuietly(fromChild[1]);
  CloseQuietly(report[1]);
  int execError = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &execError, sizeof execError);
  } while (got < 0 && errno == EINTR);
  CloseQuietly(report[0]);
  if (got == ssize_t(sizeof execError)) {
    error = program + ": " + std::strerror(execError);
    closeAll();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return nullptr;
  }
  ::fcntl(fromChild[0], F_SETFL, ::fcntl(fromChild[0], F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid, toChild[1], fromChild[0]));
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::writeLine(std::string_view line) {
  if (inFd_ < 0) return false;
  std::string bytes(line);
  bytes += '\n';
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = WriteWithoutSigpipe(inFd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // It no longer reads (EPIPE).
      CloseQuietly(inFd_);
      return false;
    }
    done += std::size_t(n);
  }
  return true;
}

std::optional<std::string> ChildProcess::takeLine() {
  if (lines_.empty()) return std::nullopt;
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

void ChildProcess::service() {
  if (outFd_ < 0) return;
  std::array<char, 4096> buffer{};
  std::size_t passed = 0;
  while (lines_.size() < kMaxQueued && passed < kServicePass) {
    // The last read may bring more lines than there is room for: a
    // buffer's worth at most.
    const ssize_t n = ::read(outFd_, buffer.data(), std::min(buffer.size(), kServicePass - passed));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      closeOutput();
      return;
    }
    passed += std::size_t(n);
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buffer[std::size_t(i)];
      if (c == '\n') {
        if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
        if (!wanted_ || wanted_(partial_)) lines_.push_back(std::move(partial_));
        partial_.clear();
        overlong_ = false;
      } else if (!overlong_) {
        if (partial_.size() < kMaxLine) {
          partial_ += c;
        } else {
          overlong_ = true;
        }
      }
    }
  }
}

void ChildProcess::pollFds(std::vector<pollfd>& out) const {
  // Full, it is not read until a line is taken: watching it would only
  // wake the wait again and again.
  if (outFd_ >= 0 && lines_.size() < kMaxQueued) out.push_back({outFd_, POLLIN, 0});
}

void ChildProcess::closeOutput() {
  CloseQuietly(outFd_);
  // Its output closed: it ended or is about to; reap it without waiting
  // for a stubborn one, which stop() kills.
  reap(false);
}

void ChildProcess::reap(bool kill) {
  if (pid_ <= 0) return;
  if (kill) ::kill(pid_, SIGKILL);
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid_, &status, kill ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == pid_ || done < 0) pid_ = -1;
}

void ChildProcess::stop() {
  CloseQuietly(inFd_);
  CloseQuietly(outFd_);
  reap(true);
  lines_.clear();
  partial_.clear();
}

}  // namespace rookline::platform
