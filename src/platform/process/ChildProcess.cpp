#include "platform/process/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace rookline::platform {
namespace {

void CloseQuietly(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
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
  const char* path = std::getenv("PATH");
  if (path == nullptr || name.empty() || name.find('/') != std::string_view::npos) return false;
  const std::string_view folders(path);
  for (std::size_t from = 0; from <= folders.size();) {
    const std::size_t end = std::min(folders.find(':', from), folders.size());
    std::string candidate(folders.substr(from, end - from));
    candidate = (candidate.empty() ? std::string(".") : candidate) + "/" + std::string(name);
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    from = end + 1;
  }
  return false;
}

std::unique_ptr<ChildProcess> ChildProcess::start(const std::string& program,
                                                  const std::vector<std::string>& arguments,
                                                  std::string& error) {
  std::array<int, 2> toChild{-1, -1};
  std::array<int, 2> fromChild{-1, -1};
  if (::pipe2(toChild.data(), O_CLOEXEC) != 0 || ::pipe2(fromChild.data(), O_CLOEXEC) != 0) {
    error = program + ": " + std::strerror(errno);
    CloseQuietly(toChild[0]);
    CloseQuietly(toChild[1]);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
  // The child starts with every signal at its default and none blocked,
  // whatever this process ignores (SIGPIPE) or takes through a descriptor.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const std::vector<std::string> environment = ChildEnvironment(environ);
  std::vector<char*> envp;
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int failed =
      ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  CloseQuietly(toChild[0]);
  CloseQuietly(fromChild[1]);
  if (failed != 0) {
    error = program + ": " + std::strerror(failed);
    CloseQuietly(toChild[1]);
    CloseQuietly(fromChild[0]);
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
    const ssize_t n = ::write(inFd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // It no longer reads (SIGPIPE is ignored by the program: EPIPE).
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
  for (;;) {
    const ssize_t n = ::read(outFd_, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      closeOutput();
      return;
    }
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buffer[std::size_t(i)];
      if (c == '\n') {
        if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
        lines_.push_back(std::move(partial_));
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
  if (outFd_ >= 0) out.push_back({outFd_, POLLIN, 0});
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
