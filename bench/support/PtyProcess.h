#pragma once
// A program running on a pseudo-terminal of its own, the way a user runs it
// in a terminal window: the harness types into the terminal and reads what
// the program draws through a terminal emulator (libvterm), so it can wait
// for a text to stand on the screen. Every wait has a deadline.
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace rookline::bench {

using SteadyTime = std::chrono::steady_clock::time_point;

class PtyProcess {
 public:
  struct Options {
    std::string program;
    std::vector<std::string> arguments;
    std::filesystem::path directory;                               // where it runs
    std::vector<std::pair<std::string, std::string>> environment;  // set on top of ours
    std::string terminalType = "xterm-256color";
    int rows = 25;
    int columns = 80;
  };

  // Starts the program; started() is the moment just before the fork.
  explicit PtyProcess(const Options& options);
  // Kills the program if it still runs.
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  pid_t pid() const { return pid_; }
  SteadyTime started() const { return started_; }

  // Reads what the program wrote, waiting at most `wait` for the first
  // bytes; false once the terminal is closed (the program has ended).
  bool read(std::chrono::milliseconds wait);
  // Reads until the screen shows the text or the deadline passes; the time
  // the text was first seen goes to `seen`.
  bool waitForText(std::string_view text, std::chrono::milliseconds timeout,
                   SteadyTime* seen = nullptr);
  // Reads until the first byte arrives; its time goes to `seen`.
  bool waitForOutput(std::chrono::milliseconds timeout, SteadyTime* seen);
  // The screen's row (1-based) as text, code page glyphs as UTF-8.
  std::string row(int row) const;
  bool shows(std::string_view text) const;
  // The text of the cursor's row, up to the cursor.
  std::string beforeCursor() const;
  std::uint64_t bytesRead() const { return bytesRead_; }
  // When the last bytes read had been through the terminal emulator: the
  // moment they stood on its screen, before the harness looked at it.
  SteadyTime lastShown() const { return lastShown_; }

  void type(std::string_view bytes);

  // Waits at most `timeout` for the program to end; its status and
  // resource use go to the arguments.
  bool waitForExit(std::chrono::milliseconds timeout, int* status = nullptr,
                   rusage* usage = nullptr);
  void kill(int signal);

  // CPU time (user and system) its main thread used so far, from /proc.
  std::chrono::nanoseconds cpuTime() const;
  // Peak resident size so far (VmHWM), in kilobytes; -1 when unknown.
  long peakResidentKb() const;

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool exited_ = false;
  SteadyTime started_{};
  std::uint64_t bytesRead_ = 0;
  SteadyTime lastShown_{};
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_ = 25;
  int columns_ = 80;
};

}  // namespace rookline::bench
