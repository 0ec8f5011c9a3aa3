/*
 * Runs a program behind a pseudo-terminal and keeps a libvterm screen in step with what it writes.
 * Output reaches that screen through read() alone; the waiting methods and type() call it, while
 * shows(), row() and beforeCursor() look at the state it left. A caller that stops reading
 * therefore sees an old screen, and the program may block once the terminal's buffer is full. The
 * process is reaped either by waitForExit() or by the destructor, and exited_ records which.
 */
#include "support/PtyProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include "platform/pc/Cp437.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace rookline::bench {

using platform::AppendUtf8;

PtyProcess::PtyProcess(const Options& options) : rows_(options.rows), columns_(options.columns) {
  vt_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  // Everything the child needs is made before the fork.
  std::vector<std::string> arguments{options.program};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  // These pointers lead into the strings of `arguments`, which must not change or grow from here
  // to the exec.
  std::vector<char*> argv;
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string directory = options.directory.string();

  // The kernel's window size must match the emulator's grid, or the program would lay out its
  // screen for other dimensions.
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  started_ = std::chrono::steady_clock::now();
  // The child gets the other side of the terminal as its standard streams and controlling
  // terminal; the parent keeps master_.
  pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    // A failed chdir ends the child with 126 and a failed exec with 127. _exit keeps the child
    // from running the parent's exit handlers or flushing its copied stdio buffers.
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", options.terminalType.c_str(), 1);
    for (const auto& [name, value] : options.environment) ::setenv(name.c_str(), value.c_str(), 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyProcess::~PtyProcess() {
  // After waitForExit() has reaped the child its number may belong to another process, so it must
  // not be signalled. The waitpid after the kill leaves no zombie.
  if (!exited_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
  vterm_free(vt_);
}

bool PtyProcess::read(std::chrono::milliseconds wait) {
  pollfd ready{master_, POLLIN, 0};
  // A timeout counts as still open, hence true. A hang-up also wakes poll, and the read below then
  // finds the end.
  if (::poll(&ready, 1, int(wait.count())) <= 0) return true;
  char buffer[65536];
  // Drains all that is ready, so the screen is looked at after a whole burst and not after its
  // first piece.
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      bytesRead_ += std::uint64_t(n);
      vterm_input_write(vt_, buffer, std::size_t(n));
      lastShown_ = std::chrono::steady_clock::now();
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    return false;  // EIO: the program's side of the terminal is closed
  }
}

bool PtyProcess::waitForText(std::string_view text, std::chrono::milliseconds timeout,
                             SteadyTime* seen) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Looks before reading, since an earlier read may already have brought the text.
    if (shows(text)) {
      if (seen) *seen = std::chrono::steady_clock::now();
      return true;
    }
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return false;
    // Rounded up, since 0.4 ms cut to 0 would make poll return at once and the loop spin until the
    // deadline. When the terminal closes, the last bytes may have completed the text, so the
    // screen is checked once more.
    if (!read(std::chrono::ceil<std::chrono::milliseconds>(left))) return shows(text);
  }
}

bool PtyProcess::waitForOutput(std::chrono::milliseconds timeout, SteadyTime* seen) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Counts from the start of the program: if bytes were read earlier, this returns at once with
  // the present time.
  while (bytesRead_ == 0) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return false;
    // One read can both deliver the first bytes and find the terminal closed; that still counts as
    // output.
    if (!read(std::chrono::ceil<std::chrono::milliseconds>(left)) && bytesRead_ == 0) return false;
  }
  *seen = std::chrono::steady_clock::now();
  return true;
}

std::string PtyProcess::row(int row) const {
  std::string out;
  for (int column = 0; column < columns_; ++column) {
    VTermScreenCell cell{};
    // libvterm counts rows from 0, so row 1 here is its row 0.
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cell);
    // A cell never written holds 0 and becomes a space, which keeps the gaps between words.
    AppendUtf8(out, cell.chars[0] ? cell.chars[0] : ' ');
  }
  return out;
}

std::string PtyProcess::beforeCursor() const {
  VTermPos cursor{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
  std::string out;
  // The cursor's own cell is left out: with the cursor at column 5, columns 0 to 4 are returned.
  for (int column = 0; column < cursor.col && column < columns_; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{cursor.row, column}, &cell);
    AppendUtf8(out, cell.chars[0] ? cell.chars[0] : ' ');
  }
  return out;
}

// Rows are searched one at a time, so a text that wraps onto the next row is not found.
bool PtyProcess::shows(std::string_view text) const {
  for (int r = 1; r <= rows_; ++r)
    if (row(r).find(text) != std::string::npos) return true;
  return false;
}

void PtyProcess::type(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(std::size_t(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // The program may be stuck writing its own output and so not reading its input; draining
      // that output lets both go on.
      read(std::chrono::milliseconds(1));  // the program reads when it can write
      continue;
    }
    throw std::runtime_error("cannot type into the terminal");
  }
}

bool PtyProcess::waitForExit(std::chrono::milliseconds timeout, int* status, rusage* usage) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int s = 0;
    rusage u{};
    // WNOHANG returns 0 while the child runs. wait4 yields this child's resource use, where
    // getrusage would sum up all children waited for.
    const pid_t done = ::wait4(pid_, &s, WNOHANG, &u);
    if (done == pid_) {
      exited_ = true;
      if (status) *status = s;
      if (usage) *usage = u;
      return true;
    }
    // Tested after the wait, so a timeout of zero still checks once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    read(std::chrono::milliseconds(5));  // keeps the terminal drained meanwhile
  }
}

void PtyProcess::kill(int signal) {
  if (!exited_) ::kill(pid_, signal);
}

std::chrono::nanoseconds PtyProcess::cpuTime() const {
  // The scheduler's own count, in nanoseconds, where the kernel keeps it
  // (the program has one thread); else the clock ticks of /proc/<pid>/stat.
  std::ifstream schedstat("/proc/" + std::to_string(pid_) + "/schedstat");
  unsigned long long onCpu = 0;
  if (schedstat >> onCpu) return std::chrono::nanoseconds(onCpu);
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name, which is in parentheses and may hold
  // spaces: state is field 3, utime 14, stime 15.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return {};
  // Skips the parenthesis and the space after it: from "42 (my prog) S 1" the fields begin at "S",
  // which is field 3.
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::stoull(field);
    if (index == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  const long ticks = ::sysconf(_SC_CLK_TCK);
  // With 100 ticks a second, utime 150 and stime 50 give 200 ticks, or 2,000,000,000 ns.
  return std::chrono::nanoseconds((utime + stime) * 1'000'000'000ull / std::uint64_t(ticks));
}

long PtyProcess::peakResidentKb() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace rookline::bench
