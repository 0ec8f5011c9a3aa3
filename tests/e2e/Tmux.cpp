/*
 * Drives a tmux server by spawning one client process per command, and turns what the clients
 * print into a grid of characters that tests can search. A Tmux method builds an argument list and
 * passes it to tmux(), which adds the socket and hands it to RunCommand; mustRun() does the same
 * and throws on failure. Captured text goes through FromUtf8 into a Screen of fixed size, and
 * waitFor() repeats that capture until a predicate holds. The constructor starts the server, so a
 * pane can be started as soon as the object exists, and start() has to come before the calls that
 * name that pane.
 */
#include "e2e/Tmux.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace rookline::e2e {
namespace {

constexpr milliseconds kPollInterval{25};

std::u32string Blank(std::size_t width) {
  return std::u32string(width, U' ');
}

// Closes both ends of a pipe that are still open.
struct Pipe {
  // -1 marks an end that is closed or was not opened, and the destructor skips it.
  int fds[2] = {-1, -1};
  Pipe() {
    // Close-on-exec keeps the original descriptors out of the spawned program; just the copies
    // that dup2 puts on 1 and 2 survive the exec.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  }
  ~Pipe() {
    for (const int fd : fds)
      if (fd >= 0) close(fd);
  }
  void closeEnd(int which) {
    if (fds[which] >= 0) close(fds[which]);
    // Without the reset the destructor would close the same number again, and by then it may
    // belong to another open file.
    fds[which] = -1;
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Text

std::u32string FromUtf8(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t code = lead;
    // The lead byte tells how many bytes follow and gives the top bits; each following byte adds
    // six more. For C3 A9, extra is 1 and code starts at 3, then (3 << 6) | 0x29 gives U+00E9.
    if (lead >= 0xF0) {
      extra = 3;
      code = lead & 0x07;
    } else if (lead >= 0xE0) {
      extra = 2;
      code = lead & 0x0F;
    } else if (lead >= 0xC0) {
      extra = 1;
      code = lead & 0x1F;
    }
    // i + extra is the index of the character's last byte, so it must lie inside the text. A cut
    // tail becomes a single U+FFFD, however many of its bytes are there, and ends the decoding.
    if (i + std::size_t(extra) >= text.size() && extra > 0) {
      out.push_back(U'\uFFFD');  // cut short
      break;
    }
    for (int k = 1; k <= extra; ++k)
      code = (code << 6) | (static_cast<unsigned char>(text[i + std::size_t(k)]) & 0x3F);
    out.push_back(code);
    i += std::size_t(extra) + 1;
  }
  return out;
}

// The inverse of FromUtf8, choosing one to four bytes by the size of the code point. U+2550 takes
// the three-byte branch and becomes E2 95 90.
std::string ToUtf8(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (c >> 18)));
      out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string Printable(std::u32string_view area) {
  std::string out;
  std::size_t start = 0;
  // The <= lets the loop run once more when start equals the size, so an empty area gives one
  // empty line and a final line end is followed by an empty line.
  while (start <= area.size()) {
    std::size_t end = area.find(U'\n', start);
    if (end == std::u32string_view::npos) end = area.size();
    std::u32string_view line = area.substr(start, end - start);
    while (!line.empty() && line.back() == U' ') line.remove_suffix(1);
    out += ToUtf8(line);
    out += '\n';
    start = end + 1;
  }
  return out;
}

// The rows of an area are joined by line ends, so text that wraps from one row to the next is not
// found unless the wanted text has the line end in it too.
bool Contains(std::u32string_view area, std::string_view utf8) {
  return area.find(FromUtf8(utf8)) != std::u32string_view::npos;
}

// ---------------------------------------------------------------------------
// Screen

Screen::Screen() : rows_(kRows, Blank(kColumns)) {}

// Starts from a blank screen and overwrites it row by row: rows the text does not reach stay
// blank, and lines past the 25th are ignored.
Screen Screen::FromCapture(std::string_view text) {
  Screen screen;
  std::size_t row = 0;
  std::size_t start = 0;
  while (row < std::size_t(kRows) && start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::u32string line = FromUtf8(text.substr(start, end - start));
    // Pads a short line and cuts a long one, so that a row keeps exactly 80 characters. area() and
    // the comparison of two screens rely on that width.
    line.resize(kColumns, U' ');
    screen.rows_[row++] = line;
    start = end + 1;
  }
  return screen;
}

// Both ends of both ranges count, so columns 2 to 78 become substr(1, 77). Line ends stand between
// rows only, not after the last; a row outside 1 to 25 throws from row().
std::u32string Screen::area(int fromRow, int toRow, int fromColumn, int toColumn) const {
  std::u32string out;
  for (int r = fromRow; r <= toRow; ++r) {
    if (r > fromRow) out.push_back(U'\n');
    out += row(r).substr(std::size_t(fromColumn - 1), std::size_t(toColumn - fromColumn + 1));
  }
  return out;
}

// Searches row by row, so a match cannot span two rows.
bool Screen::contains(std::string_view utf8) const {
  const std::u32string wanted = FromUtf8(utf8);
  for (const auto& r : rows_)
    if (r.find(wanted) != std::u32string::npos) return true;
  return false;
}

std::string Screen::text() const {
  return Printable(area(1, kRows, 1, kColumns));
}

// ---------------------------------------------------------------------------
// Running commands

CommandResult RunCommand(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& extraEnv,
                         Clock::duration patience) {
  // The environment: ours, without what would send tmux to another server
  // or another character set, plus the extras.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with("TMUX=") || text.starts_with("LC_ALL=")) continue;
    environment.emplace_back(text);
  }
  environment.emplace_back("LC_ALL=C.UTF-8");
  for (const auto& [name, value] : extraEnv) environment.push_back(name + "=" + value);
  // These pointers lead into the strings of environment, so they are collected only once that
  // vector has stopped growing; a later push_back could move the strings and leave the pointers
  // dangling.
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  Pipe out;
  Pipe err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is empty, so a program that reads it gets end of file at once instead of taking
  // input meant for the test run.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fds[1], 2);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write ends: as long as it held one, read would not report end of
  // file and the loop below would run into the deadline.
  out.closeEnd(1);
  err.closeEnd(1);
  CommandResult result;
  // posix_spawnp returns the error number itself. The result keeps its defaults here, finished
  // false and exit code -1.
  if (spawned != 0) {
    result.errors = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned);
    return result;
  }

  const auto deadline = Clock::now() + patience;
  std::array<std::string*, 2> sinks = {&result.output, &result.errors};
  std::array<int, 2> fds = {out.fds[0], err.fds[0]};
  bool timedOut = false;
  // Both pipes are drained together, since a child blocked on a full error pipe would not get on
  // with its output. The loop ends when both have reached end of file or the deadline passes.
  while (fds[0] >= 0 || fds[1] >= 0) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    // poll skips negative descriptors and leaves their revents at 0, so a pipe that is done can
    // keep its place in the array.
    std::array<pollfd, 2> watch = {pollfd{fds[0], POLLIN, 0}, pollfd{fds[1], POLLIN, 0}};
    if (poll(watch.data(), watch.size(), int(left)) < 0 && errno != EINTR) break;
    for (std::size_t i = 0; i < 2; ++i) {
      // A hang-up sets revents although only POLLIN was asked for, and the read that follows then
      // returns 0 and retires the pipe.
      if (fds[i] < 0 || watch[i].revents == 0) continue;
      char buffer[8192];
      const ssize_t n = read(fds[i], buffer, sizeof buffer);
      if (n > 0)
        sinks[i]->append(buffer, std::size_t(n));
      else if (n == 0 || errno != EINTR)
        fds[i] = -1;
    }
  }
  // The kill comes before the wait, which would otherwise last as long as the child does; the wait
  // also reaps the child.
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.finished = !timedOut;
  // Death by a signal is reported as shells do it, so a client killed at the deadline gives 128 +
  // 9 = 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// ---------------------------------------------------------------------------
// The server

Tmux::Tmux(const std::filesystem::path& directory) : socket_(directory / "tmux.sock") {
  // Dead panes stay readable; the server stays up between sessions.
  mustRun({"start-server", ";", "set-option", "-g", "exit-empty", "off", ";", "set-option", "-g",
           "remain-on-exit", "on"});
  running_ = true;
}

// Uses tmux() rather than mustRun(), and the remove that takes an error code, so that a failed
// command or removal does not throw out of a destructor.
Tmux::~Tmux() {
  if (running_) tmux({"kill-server"});
  std::error_code ignored;
  std::filesystem::remove(socket_, ignored);
}

CommandResult Tmux::tmux(std::vector<std::string> args) {
  // The empty configuration file keeps the user's own tmux settings from changing how panes
  // behave.
  args.insert(args.begin(), {"tmux", "-S", socket_.string(), "-f", "/dev/null"});
  return RunCommand(args);
}

void Tmux::mustRun(std::vector<std::string> args) {
  const std::string first = args.empty() ? "" : args.front();
  const CommandResult result = tmux(std::move(args));
  if (!result.finished || result.exitCode != 0)
    throw std::runtime_error("tmux " + first + " failed (" + std::to_string(result.exitCode) +
                             "): " + result.errors);
}

void Tmux::start(const PaneSpec& spec) {
  // The size must match Screen::kColumns and Screen::kRows, or captured rows would be padded or
  // cut. The session is detached, so no terminal is needed.
  std::vector<std::string> args = {"new-session", "-d", "-s", spec.name, "-x",
                                   "80",          "-y", "25", "-c",      spec.directory.string()};
  for (const auto& [name, value] : spec.environment) {
    args.push_back("-e");
    args.push_back(name + "=" + value);
  }
  args.push_back(spec.command);
  mustRun(std::move(args));
}

void Tmux::type(const std::string& pane, std::string_view text) {
  if (text.empty()) return;
  // As hex codes, so no text can read as a tmux key name or separator.
  std::vector<std::string> args = {"send-keys", "-t", pane, "-H"};
  for (const char c : text) {
    // Room for two digits and the terminating null. The cast to unsigned char matters where char
    // is signed: byte C3 would otherwise widen to ffffffc3 and be cut short.
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
    args.emplace_back(hex);
  }
  mustRun(std::move(args));
}

void Tmux::press(const std::string& pane, const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", pane};
  args.insert(args.end(), keys.begin(), keys.end());
  mustRun(std::move(args));
}

void Tmux::recordOutput(const std::string& pane, const std::filesystem::path& file) {
  // The path stands in single quotes for the shell, so it must not contain one itself.
  mustRun({"pipe-pane", "-O", "-t", pane, "cat >> '" + file.string() + "'"});
}

// -N keeps trailing spaces and -p prints the pane to standard output, where RunCommand collects
// it.
Screen Tmux::capture(const std::string& pane) {
  const CommandResult result = tmux({"capture-pane", "-p", "-N", "-t", pane});
  if (!result.finished || result.exitCode != 0)
    throw std::runtime_error("tmux capture-pane failed: " + result.errors);
  return Screen::FromCapture(result.output);
}

std::string Tmux::captureWithAttributes(const std::string& pane) {
  const CommandResult result = tmux({"capture-pane", "-p", "-e", "-N", "-t", pane});
  if (!result.finished || result.exitCode != 0)
    throw std::runtime_error("tmux capture-pane -e failed: " + result.errors);
  return result.output;
}

std::string Tmux::show(const std::string& pane, const std::string& format) {
  const CommandResult result = tmux({"display-message", "-p", "-t", pane, format});
  if (!result.finished || result.exitCode != 0)
    throw std::runtime_error("tmux display-message failed: " + result.errors);
  std::string text = result.output;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

int Tmux::panePid(const std::string& pane) {
  // stoi throws when tmux answers with something that does not start with a number.
  return std::stoi(show(pane, "#{pane_pid}"));
}

void Tmux::killPane(const std::string& pane) {
  mustRun({"kill-pane", "-t", pane});
}

bool Tmux::waitFor(const std::string& pane, const std::function<bool(const Screen&)>& holds,
                   Clock::duration patience, Screen* last) {
  const auto deadline = Clock::now() + patience;
  for (;;) {
    // The predicate is tried before the clock is looked at, so it runs at least once even with no
    // patience at all. The last screen is stored before either return and is the one that decided
    // the result.
    Screen screen = capture(pane);
    const bool done = holds(screen);
    if (last) *last = screen;
    if (done) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool Tmux::waitForText(const std::string& pane, std::string_view utf8, Clock::duration patience,
                       Screen* last) {
  const std::string wanted(utf8);
  // Capturing by reference is enough because waitFor calls the predicate only before it returns.
  return waitFor(
      pane, [&wanted](const Screen& screen) { return screen.contains(wanted); }, patience, last);
}

}  // namespace rookline::e2e
