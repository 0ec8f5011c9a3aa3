#include "platform/system/DiagnosticLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/event/Clock.h"
#include "platform/system/QuietWrite.h"

namespace rookline::platform {
namespace {

// Longest line written; what is longer is cut, marked with "...".
constexpr std::size_t kLongestLine = 1000;

class NullLog final : public DiagnosticLog {
 public:
  void note(std::string_view) override {}
};

}  // namespace

DiagnosticLog& DiagnosticLog::none() {
  static NullLog none;
  return none;
}

std::string LogText(std::string_view text) {
  std::string out;
  out.reserve(std::min(text.size(), kLongestLine) + 3);
  for (const char c : text.substr(0, kLongestLine)) out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  if (text.size() > kLongestLine) out += "...";
  return out;
}

std::unique_ptr<FileLog> FileLog::open(const std::filesystem::path& path, const Clock& clock,
                                       std::string& error) {
  // Non-blocking only while opening, so a FIFO cannot hold the start-up;
  // no following a symbolic link to somewhere else.
  const int fd =
      ::open(path.c_str(),
             O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) {
    error = path.string() + ": " + (errno == ELOOP ? "a symbolic link" : std::strerror(errno));
    return nullptr;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    error = path.string() + ": not a plain file";
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::unique_ptr<FileLog>(new FileLog(fd, path, clock));
}

FileLog::FileLog(int fd, std::filesystem::path path, const Clock& clock)
    : fd_(fd), path_(std::move(path)), clock_(clock) {}

FileLog::~FileLog() {
  if (fd_ >= 0) ::close(fd_);
}

void FileLog::note(std::string_view text) {
  if (fd_ < 0) return;
  const LocalDateTime t = clock_.localNow();
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%02d rookline[%ld] ", t.year,
                t.month, t.day, t.hour, t.minute, t.second, t.hundredths, long(::getpid()));
  // One write a line: with O_APPEND, lines from two stations sharing the
  // file never interleave.
  const std::string line = stamp + LogText(text) + "\n";
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = WriteWithoutSigpipe(fd_, line.data() + done, line.size() - done);
    if (n > 0) {
      done += std::size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    problem_ = path_.string() + ": " + (n < 0 ? std::strerror(errno) : "nothing written");
    ::close(fd_);
    fd_ = -1;  // given up: the game goes on without it
    return;
  }
}

}  // namespace rookline::platform
