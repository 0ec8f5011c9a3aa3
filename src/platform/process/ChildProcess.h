#pragma once
// A program run beside Rookline and spoken to in lines of text over two
// pipes (its standard input and output), such as a chess engine. It is an
// event source: the waiter wakes when it writes, and service() gathers what
// it wrote into whole lines. Its standard error is Rookline's.
//
// The child never outlives its object: the destructor (and stop()) closes
// its input, kills it and reaps it, so no zombie is left; a child that ends
// by itself is reaped as soon as its output closes. Nor does it outlive
// the thread that started it, even one killed outright (SIGKILL): the
// kernel kills it then (PR_SET_PDEATHSIG).
//
// A child that stops reading makes writeLine() false, never a SIGPIPE,
// whatever the program has set for that signal.
#include <sys/types.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event/EventSource.h"

namespace rookline::platform {

// The environment a child starts with: `parent`'s (a null-terminated list
// of NAME=value), without Rookline's own variables (ROOKLINE_...). They are
// the station's settings, which no child needs, and one of them can hold
// the line key, which no other program is to see.
std::vector<std::string> ChildEnvironment(const char* const* parent);

// Whether `name` (without a '/') is an executable file in a folder of PATH.
bool ProgramOnPath(std::string_view name);

class ChildProcess final : public EventSource {
 public:
  // Longest line kept; the rest of a longer one is dropped up to its end.
  static constexpr std::size_t kMaxLine = 4096;
  // The most whole lines kept that nobody has taken (give or take what one
  // read brings): beyond them what the child writes waits in its pipe, and
  // the child with it, so a child that talks without end costs no memory.
  static constexpr std::size_t kMaxQueued = 256;
  // The most bytes one service() reads, so that a child that never stops
  // writing does not hold the program there.
  static constexpr std::size_t kServicePass = 64 * 1024;

  // Starts `program` (a path, or a name looked up on PATH) with `arguments`
  // after its name. Null, with the reason in `error`, when it cannot be
  // started.
  static std::unique_ptr<ChildProcess> start(const std::string& program,
                                             const std::vector<std::string>& arguments,
                                             std::string& error);
  ~ChildProcess() override;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Writes the line and a line end. False once the child no longer reads.
  bool writeLine(std::string_view line);
  // The oldest whole line it wrote (without its line end), if any.
  std::optional<std::string> takeLine();
  // Lines for which `wanted` is false are dropped as they come, and count
  // toward no bound (a chess engine's thoughts while it thinks).
  void keepOnly(std::function<bool(std::string_view)> wanted) { wanted_ = std::move(wanted); }
  std::size_t queuedLines() const { return lines_.size(); }
  // Its output has closed (it ended or closed it); the lines before that
  // can still be taken.
  bool ended() const { return outFd_ < 0; }
  pid_t pid() const { return pid_; }
  // Kills and reaps it now; what it wrote and nobody took is dropped.
  void stop();

  // EventSource
  void service() override;
  void pollFds(std::vector<pollfd>& out) const override;

 private:
  ChildProcess(pid_t pid, int inFd, int outFd) : pid_(pid), inFd_(inFd), outFd_(outFd) {}
  void closeOutput();
  void reap(bool kill);

  pid_t pid_;
  int inFd_;
  int outFd_;
  std::string partial_;
  bool overlong_ = false;  // dropping the rest of a line longer than kMaxLine
  std::deque<std::string> lines_;
  std::function<bool(std::string_view)> wanted_;
};

}  // namespace rookline::platform
