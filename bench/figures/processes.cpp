// Whole rookline processes, each on a pseudo-terminal of its own as in a
// terminal window, driven by keys typed into the terminal and read through a
// terminal emulator. Each figure is set against its floor: the same work
// done by the simplest program that does it, with no chess in it, measured
// in the same run.
//
// Figures:
// - start-up: from the fork to the title screen standing on the terminal
//   (before its pause), against `tput clear` on the same kind of terminal;
// - move latency as the Remote's player sees it: from the last key of a
//   move typed into the Remote's terminal to the new board standing on it,
//   both processes and the terminal writer included, median and 99th
//   percentile, against the floor: two trivial processes on the same kind
//   of pseudo-terminals, joined over TCP on 127.0.0.1, one sending the key
//   and the other answering with the move's 773 bytes, which the first
//   writes to its terminal (this program itself, started as
//   --floor-remote and --floor-local);
// - idle cost over ten seconds with the call up: CPU used and wake-ups
//   (voluntary context switches) per second by a Local Node and a Remote
//   Node, against an idle tmux server with one pane over the same seconds;
// - memory: each station's peak resident size after a few moves, some chat
//   and the idle seconds, against the idle tmux server's (and `tput clear`'s);
// - the private line's cost at the caller: from the caller's connection
//   arriving (its SYN, seen at a relay between the stations) to CONNECT on
//   the caller's terminal, against the same for a clear call, fresh
//   stations for every call, in turn.
//
// --quick: one start-up, four moves, two idle seconds.
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Figures.h"
#include "support/Loopback.h"
#include "support/PtyProcess.h"

namespace {

using namespace rookline::bench;
using namespace std::chrono_literals;

constexpr char kConfiguration[] = "1\r\n2400\r\nT\r\n\r\n2\r\n14\r\n";
constexpr char kDown[] = "\x1b[B";
constexpr char kLeft[] = "\x1b[D";

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_processes: %s\n", what.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

std::string Binary() {
  const char* fromEnvironment = std::getenv("ROOKLINE_BINARY");
  return fromEnvironment && *fromEnvironment ? fromEnvironment : ROOKLINE_BINARY;
}

// A directory of its own for one station, with its configuration file.
struct StationDirectory {
  explicit StationDirectory(const std::string& phoneBook = "") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "rookline-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make a directory");
    path = pattern;
    std::ofstream(path / "rookline.cfg", std::ios::binary) << kConfiguration;
    std::ofstream(path / "rookline.dir", std::ios::binary) << phoneBook;
  }
  ~StationDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

PtyProcess::Options Rookline(const StationDirectory& directory, std::uint16_t port) {
  PtyProcess::Options options;
  options.program = Binary();
  options.directory = directory.path;
  options.environment = {{"ROOKLINE_LISTEN", "127.0.0.1:" + std::to_string(port)}};
  return options;
}

void Expect(PtyProcess& station, std::string_view text, std::chrono::milliseconds timeout,
            const char* who) {
  if (!station.waitForText(text, timeout))
    Fail(std::string("timed out waiting for \"") + std::string(text) + "\" at the " + who);
}

double Ms(SteadyTime from, SteadyTime to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double CpuMs(const rusage& usage) {
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// `tput clear` on a pseudo-terminal: its first output's time from the fork,
// the CPU time it used, and its peak resident size.
void TputReference(double& startMs, double& cpuMs, long& peakKb) {
  PtyProcess::Options options;
  options.program = "/usr/bin/tput";
  options.arguments = {"clear"};
  PtyProcess tput(options);
  SteadyTime seen;
  if (!tput.waitForOutput(5s, &seen)) Fail("tput clear wrote nothing");
  startMs = Ms(tput.started(), seen);
  int status = 0;
  rusage usage{};
  if (!tput.waitForExit(5s, &status, &usage)) Fail("tput clear did not end");
  peakKb = usage.ru_maxrss;
  cpuMs = CpuMs(usage);
}

constexpr std::size_t kMoveLineBytes = 773;  // what the Local sends for a move's last key

// ---- The floor of move latency: two trivial processes over TCP ----

std::string SelfPath() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) Fail("cannot find this program");
  return std::string(path, std::size_t(n));
}

void WriteAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::_Exit(3);
    bytes += n;
    count -= std::size_t(n);
  }
}

void NoDelay(int fd) {
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// --floor-local PORT: takes one connection; every byte from it is answered
// with the move's bytes, written to the connection and to its own terminal.
int FloorLocal(std::uint16_t port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1) != 0)
    return 2;
  WriteAll(1, "ready\r\n", 7);
  const int line = ::accept(listener, nullptr, nullptr);
  if (line < 0) return 2;
  NoDelay(line);
  std::string answer;
  while (answer.size() < kMoveLineBytes) answer += answer.size() % 80 == 78 ? "\r\n" : "x";
  answer.resize(kMoveLineBytes);
  char bytes[256];
  for (;;) {
    const ssize_t n = ::read(line, bytes, sizeof bytes);
    if (n <= 0) return 0;
    for (ssize_t i = 0; i < n; ++i) {
      WriteAll(line, answer.data(), answer.size());
      WriteAll(1, answer.data(), answer.size());
    }
  }
}

// --floor-remote PORT: connects, then sends every key typed on its terminal
// (raw, as rookline reads keys) and writes every byte that comes back to it.
int FloorRemote(std::uint16_t port) {
  termios raw{};
  if (::tcgetattr(0, &raw) == 0) {
    ::cfmakeraw(&raw);
    ::tcsetattr(0, TCSANOW, &raw);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int line = -1;
  for (int attempt = 0; attempt < 500 && line < 0; ++attempt) {
    line = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(line, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(line);
      line = -1;
      ::usleep(10000);
    }
  }
  if (line < 0) return 2;
  NoDelay(line);
  WriteAll(1, "connected\r\n", 11);
  pollfd look[2] = {{0, POLLIN, 0}, {line, POLLIN, 0}};
  char bytes[4096];
  for (;;) {
    if (::poll(look, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 2;
    }
    if (look[0].revents) {
      const ssize_t n = ::read(0, bytes, sizeof bytes);
      if (n <= 0) return 0;
      WriteAll(line, bytes, std::size_t(n));
    }
    if (look[1].revents) {
      const ssize_t n = ::read(line, bytes, sizeof bytes);
      if (n <= 0) return 0;
      WriteAll(1, bytes, std::size_t(n));
    }
  }
}

// The floor's latency for each of `moves` keys: from the key written into
// the remote floor's terminal to the answer's last byte read from it.
std::vector<double> FloorLatencies(int moves) {
  const std::uint16_t port = FreeLoopbackPort();
  PtyProcess::Options localOptions, remoteOptions;
  localOptions.program = remoteOptions.program = SelfPath();
  localOptions.arguments = {"--floor-local", std::to_string(port)};
  remoteOptions.arguments = {"--floor-remote", std::to_string(port)};
  PtyProcess local(localOptions);
  if (!local.waitForText("ready", 10s)) Fail("the floor's local did not start");
  PtyProcess remote(remoteOptions);
  if (!remote.waitForText("connected", 10s)) Fail("the floor's remote did not connect");
  std::vector<double> latencies;
  for (int i = 0; i < moves + 4; ++i) {  // the first four warm up, as the stations' do
    const std::uint64_t before = remote.bytesRead();
    const auto typed = std::chrono::steady_clock::now();
    remote.type("4");
    while (remote.bytesRead() - before < kMoveLineBytes) {
      if (std::chrono::steady_clock::now() > typed + 10s) Fail("the floor did not answer");
      remote.read(5ms);
      local.read(0ms);
    }
    // Up to the moment the answer stood on the terminal, as for the moves.
    if (i >= 4) latencies.push_back(Ms(typed, remote.lastShown()));
  }
  return latencies;
}

// ---- Idle processes: CPU, wake-ups, peak resident size from /proc ----

struct ProcessUse {
  double cpuMs = 0;
  long wakeUps = 0;  // voluntary context switches of all its threads
  long peakKb = -1;
};

ProcessUse UseOf(pid_t pid) {
  ProcessUse use;
  const std::string base = "/proc/" + std::to_string(pid);
  {
    std::ifstream stat(base + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) Fail("cannot read " + base + "/stat");
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
      if (i == 14 || i == 15) ticks += std::stod(field);
    use.cpuMs = ticks * 1000.0 / double(::sysconf(_SC_CLK_TCK));
  }
  const auto statusValue = [](const std::string& path, const std::string& key) {
    std::ifstream status(path);
    std::string line;
    while (std::getline(status, line))
      if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    return -1L;
  };
  use.peakKb = statusValue(base + "/status", "VmHWM:");
  if (DIR* tasks = ::opendir((base + "/task").c_str())) {
    while (const dirent* task = ::readdir(tasks))
      if (task->d_name[0] != '.')
        use.wakeUps +=
            statusValue(base + "/task/" + task->d_name + "/status", "voluntary_ctxt_switches:");
    ::closedir(tasks);
  }
  return use;
}

// An idle tmux server with one pane (running cat, which waits on its
// terminal), on a socket of its own.
class IdleTmux {
 public:
  IdleTmux() : socket_("rookline-bench-" + std::to_string(::getpid())) {
    if (std::system(("tmux -L " + socket_ + " -f /dev/null new-session -d -x 80 -y 25 cat")
                        .c_str()) != 0)
      Fail("cannot start tmux");
    FILE* pid = ::popen(("tmux -L " + socket_ + " display-message -p '#{pid}'").c_str(), "r");
    if (pid == nullptr || std::fscanf(pid, "%d", &pid_) != 1) Fail("cannot find tmux's server");
    ::pclose(pid);
  }
  ~IdleTmux() {
    [[maybe_unused]] const int ignored =
        std::system(("tmux -L " + socket_ + " kill-server 2>/dev/null").c_str());
  }
  pid_t pid() const { return pid_; }

 private:
  std::string socket_;
  pid_t pid_ = -1;
};

void StartUp(int runs) {
  std::vector<double> rookline, reference, rooklineCpu, referenceCpu;
  long referencePeakKb = 0;
  for (int run = 0; run < runs; ++run) {
    double ms = 0, cpuMs = 0;
    TputReference(ms, cpuMs, referencePeakKb);
    reference.push_back(ms);
    referenceCpu.push_back(cpuMs);

    StationDirectory directory;
    PtyProcess station(Rookline(directory, FreeLoopbackPort()));
    SteadyTime seen;
    if (!station.waitForText("Version 3.4", 10s, &seen)) Fail("no title screen");
    rookline.push_back(Ms(station.started(), seen));
    // The title pause is a wait: what the program used so far is its start.
    rooklineCpu.push_back(Milliseconds(station.cpuTime()));
    station.kill(SIGTERM);
    if (!station.waitForExit(10s)) Fail("the station did not end on SIGTERM");
  }
  const double median = Percentile(rookline, 50);
  const std::string of = ", median of " + std::to_string(runs);
  const double floor = Percentile(reference, 50);
  Print({"start-up to the title screen" + of, median, floor, "ms",
         "tput clear: fork to its output", "< 1.3x tput clear", median < 1.3 * floor});
  // The CPU time is steadier than the wall clock on a busy machine.
  Print({"start-up CPU time to the title screen" + of, Percentile(rooklineCpu, 50),
         Percentile(referenceCpu, 50), "ms", "tput clear, all of its run", "", true});
}

// A loop that looks for input without ever pausing, polling a keyboard and a
// serial port in turn; its CPU time over the window.
class BusyPoller {
 public:
  BusyPoller() {
    if (::pipe(fds_) != 0) Fail("no pipe");
    thread_ = std::thread([this] {
      pollfd look{fds_[0], POLLIN, 0};
      while (!stop_.load(std::memory_order_relaxed)) ::poll(&look, 1, 0);
      timespec used{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
      cpu_ = std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
    });
  }
  ~BusyPoller() {
    stop();
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  std::chrono::nanoseconds stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return cpu_;
  }

 private:
  int fds_[2];
  std::atomic<bool> stop_{false};
  std::chrono::nanoseconds cpu_{};
  std::thread thread_;
};

// Drains both terminals until the time is up, sleeping in poll meanwhile.
void Idle(PtyProcess& a, PtyProcess& b, std::chrono::milliseconds period) {
  const auto end = std::chrono::steady_clock::now() + period;
  while (std::chrono::steady_clock::now() < end) {
    a.read(0ms);
    b.read(
        std::chrono::ceil<std::chrono::milliseconds>(std::min<std::chrono::steady_clock::duration>(
            end - std::chrono::steady_clock::now(), 100ms)));
  }
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Moves typed at the Remote as in the two-station benchmark, but timed from
// the last key written into the Remote's terminal to the new board standing
// complete on that terminal: what its player sees, the display's frame
// included. The board is complete when its panel names the move and its
// last line, the label of the side below, stands in the Board Window's
// bottom row (the window is cleared when a board begins).
void MoveLatencyOnTheTerminal(PtyProcess& local, PtyProcess& remote, int moves) {
  // After the four moves of the warm-up: white's knight goes out again.
  const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  std::vector<double> latencies;
  for (int i = 0; i < moves; ++i) {
    const std::string move = cycle[i % 4];
    std::string head = "[";
    head.append(move, 0, 3);
    remote.type(head);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!EndsWith(local.beforeCursor(), head)) {
      if (std::chrono::steady_clock::now() > deadline) Fail("the Local did not show " + head);
      local.read(5ms);
      remote.read(0ms);
    }
    std::string panel = "Last Move : ";
    for (const char c : move) panel += char(std::toupper(static_cast<unsigned char>(c)));
    // White's move leaves black to move, whose pieces are then drawn below.
    const std::string below = i % 2 == 0 ? "Black" : "White";
    const auto typed = std::chrono::steady_clock::now();
    remote.type(move.substr(3));
    for (;;) {
      if (remote.shows(panel) && remote.row(23).find(below) != std::string::npos) break;
      if (std::chrono::steady_clock::now() > typed + 10s) Fail("the Remote's board after " + move);
      remote.read(5ms);
      local.read(0ms);
    }
    // Up to the read that completed the board: the harness's own search of
    // the screen, and its reading of the Local's terminal meanwhile, are no
    // part of what the player waits for.
    latencies.push_back(Ms(typed, remote.lastShown()));
  }
  // The line bytes of a move, as the two-station benchmark counts them: the
  // last key, the closing bracket and line end, and the board frame.
  const double lineMs = double(kMoveLineBytes) * 10 / 2400 * 1000;
  const std::vector<double> floor = FloorLatencies(moves);
  const std::string of = " of " + std::to_string(moves) + ", as the Remote's terminal shows it";
  const std::string reference =
      "the floor: 773 bytes back for a key, trivial processes on the same ptys and TCP";
  const double median = Percentile(latencies, 50), p99 = Percentile(latencies, 99);
  const double floorMedian = Percentile(floor, 50), floorP99 = Percentile(floor, 99);
  Print({"move latency, median" + of, median, floorMedian, "ms", reference, "< 1.2x the floor",
         median < 1.2 * floorMedian});
  Print({"move latency, 99th percentile" + of, p99, floorP99, "ms", reference, "< 2x the floor",
         p99 < 2 * floorP99});
  Print({"move latency, median, against the line's own time", median, lineMs, "ms",
         "773 line bytes at 2400 bit/s", "", true});
}

// ---- Call set-up as the caller sees it, in the clear and private ----

// A fresh line key, as `rookline --new-line-key` prints it.
std::string NewLineKey() {
  FILE* output = ::popen((Binary() + " --new-line-key").c_str(), "r");
  if (output == nullptr) Fail("cannot run rookline --new-line-key");
  char text[256] = {};
  const bool read = std::fgets(text, sizeof text, output) != nullptr;
  ::pclose(output);
  std::string key = read ? text : "";
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
  if (key.empty()) Fail("rookline --new-line-key printed no key");
  return key;
}

// A relay on 127.0.0.1 between the caller and the answering station, so
// the moment the caller's connection arrives (its SYN, answered by the
// kernel) is seen: it takes one connection, notes the time, connects on to
// the station and then carries bytes both ways. It adds the same small hop
// to every round trip of a clear call and of a private one.
class TcpRelay {
 public:
  explicit TcpRelay(std::uint16_t target) : target_(target) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe(stop_) != 0)
      Fail("no relay");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~TcpRelay() {
    WriteAll(stop_[1], "x", 1);
    thread_.join();
    for (const int fd : {listener_, stop_[0], stop_[1]}) ::close(fd);
  }
  std::uint16_t port() const { return port_; }
  // When the caller's connection arrived; set once it has.
  SteadyTime accepted() const { return accepted_.load(); }

 private:
  void run() {
    pollfd first[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(first, 2, -1) <= 0 || first[1].revents) return;
    const int caller = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    accepted_ = std::chrono::steady_clock::now();
    if (caller < 0) return;
    const int station = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(target_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(station, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      NoDelay(caller);
      NoDelay(station);
      pollfd look[3] = {{caller, POLLIN, 0}, {station, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      char bytes[4096];
      while (::poll(look, 3, -1) > 0 && !look[2].revents) {
        bool open = true;
        for (int i = 0; i < 2 && open; ++i) {
          if (!look[i].revents) continue;
          const ssize_t n = ::read(look[i].fd, bytes, sizeof bytes);
          open = n > 0 && ::send(look[1 - i].fd, bytes, std::size_t(n), MSG_NOSIGNAL) == n;
        }
        if (!open) break;
      }
    }
    ::close(station);
    ::close(caller);
  }

  std::uint16_t target_;
  std::uint16_t port_ = 0;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::atomic<SteadyTime> accepted_{};
  std::thread thread_;
};

// One call between two fresh stations: from the caller's connection
// arriving (at a relay in between) to CONNECT standing on the caller's
// terminal. With a key, both stations hold it and the call is private.
double MsToConnect(const std::string& key) {
  const std::uint16_t port = FreeLoopbackPort();
  TcpRelay relay(port);
  StationDirectory remoteDirectory;
  StationDirectory localDirectory("555-1234 127.0.0.1:" + std::to_string(relay.port()) + "\n");
  PtyProcess::Options remoteOptions = Rookline(remoteDirectory, port);
  PtyProcess::Options localOptions = Rookline(localDirectory, port);
  if (!key.empty()) {
    remoteOptions.environment.push_back({"ROOKLINE_LINE_KEY", key});
    localOptions.environment.push_back({"ROOKLINE_LINE_KEY", key});
  }
  PtyProcess remote(remoteOptions);
  PtyProcess local(localOptions);
  for (PtyProcess* station : {&remote, &local}) {
    Expect(*station, "Version 3.4", 20s, "station");
    station->type(" ");  // a key ends the title's pause
    Expect(*station, "Local Player (place call)", 20s, "station");
  }
  remote.type(std::string(kDown) + kDown + "\r");
  local.type(std::string(kDown) + "\r");
  Expect(remote, "ATS0=1", 20s, "Remote");
  Expect(local, "White Player", 20s, "Local");
  local.type("[dial");
  Expect(local, "Number :", 10s, "Local");
  local.type("5551234");
  Expect(local, "5551234", 10s, "Local");
  local.type("\r");
  SteadyTime connected;
  if (!local.waitForText("CONNECT", 20s, &connected)) Fail("the call did not connect");
  // A clear call says CONNECT once the TCP connection is made, which may be
  // before the relay's thread has taken it.
  for (int i = 0; i < 1000 && relay.accepted() == SteadyTime{}; ++i)
    std::this_thread::sleep_for(1ms);
  if (relay.accepted() == SteadyTime{}) Fail("the relay took no call");
  return Ms(relay.accepted(), connected);
}

void CallSetUp(int calls) {
  const std::string key = NewLineKey();
  std::vector<double> clear, secret;
  for (int i = 0; i < calls; ++i) {  // in turn, so both meet the same load
    clear.push_back(MsToConnect(""));
    secret.push_back(MsToConnect(key));
  }
  const std::string of = ", median of " + std::to_string(calls);
  const double clearMs = Percentile(clear, 50), privateMs = Percentile(secret, 50);
  const std::string reference = "a clear call: its connection arriving to CONNECT on screen";
  Print({"private call at the caller: its connection arriving to CONNECT on its terminal" + of,
         privateMs,
         clearMs, "ms", reference, "", true});
  Print({"the private handshake's extra time at the caller (private minus clear)" + of,
         privateMs - clearMs, clearMs, "ms", reference, "< 2 ms", privateMs - clearMs < 2});
}

void TwoStations(std::chrono::seconds idle, int moves, long referencePeakKb) {
  const std::uint16_t port = FreeLoopbackPort();
  StationDirectory remoteDirectory;
  StationDirectory localDirectory("555-1234 127.0.0.1:" + std::to_string(port) + "\n");
  PtyProcess remote(Rookline(remoteDirectory, port));
  PtyProcess local(Rookline(localDirectory, port));

  Expect(remote, "Local Player (place call)", 20s, "Remote");
  Expect(local, "Local Player (place call)", 20s, "Local");
  remote.type(std::string(kDown) + kDown + "\r");
  local.type(std::string(kDown) + "\r");
  Expect(remote, "ATS0=1", 20s, "Remote");
  Expect(local, "White Player", 20s, "Local");
  local.type("[dial");
  Expect(local, "Number :", 10s, "Local");
  local.type("5551234\r");
  Expect(local, "CONNECT", 20s, "Local");
  Expect(remote, "CONNECT", 20s, "Remote");

  // A little play: the first move (with the players' names), three more, a
  // line of chat each way.
  remote.type("[g1f3");
  Expect(local, "Enter name of white player", 10s, "Local");
  local.type("Ann\rBob\r");
  Expect(remote, "Black Player : Bob", 10s, "Remote");
  for (const char* move : {"[g8f6", "[f3g1", "[f6g8"}) {
    remote.type(move);
    Expect(remote,
           std::string("Last Move : ") + char(std::toupper(move[1])) + move[2] +
               char(std::toupper(move[3])) + move[4],
           10s, "Remote");
  }
  local.type("hello from the local player\r");
  Expect(remote, "hello from the local player", 10s, "Remote");
  remote.type("hello from the remote player\r");
  Expect(local, "hello from the remote player", 10s, "Local");

  MoveLatencyOnTheTerminal(local, remote, moves);

  // Ten idle seconds with the call up, beside an idle tmux with one pane.
  IdleTmux tmux;
  Idle(local, remote, 1s);  // whatever the last keys set going settles
  const ProcessUse localBefore = UseOf(local.pid()), remoteBefore = UseOf(remote.pid()),
                   tmuxBefore = UseOf(tmux.pid());
  const auto start = std::chrono::steady_clock::now();
  BusyPoller poller;
  Idle(local, remote, idle);
  const auto busy = poller.stop();
  const ProcessUse localAfter = UseOf(local.pid()), remoteAfter = UseOf(remote.pid()),
                   tmuxAfter = UseOf(tmux.pid());
  const double windowMs = Ms(start, std::chrono::steady_clock::now());
  const auto share = [&](const ProcessUse& before, const ProcessUse& after) {
    return 100.0 * (after.cpuMs - before.cpuMs) / windowMs;
  };
  const auto perSecond = [&](const ProcessUse& before, const ProcessUse& after) {
    return double(after.wakeUps - before.wakeUps) * 1000.0 / windowMs;
  };
  const std::string seconds = std::to_string(idle.count()) + " idle seconds";
  const double tmuxShare = share(tmuxBefore, tmuxAfter);
  const double busyShare = 100.0 * Milliseconds(busy) / windowMs;
  const double localShare = share(localBefore, localAfter);
  const double remoteShare = share(remoteBefore, remoteAfter);
  const std::string tmuxWhat = "an idle tmux server, one pane";
  Print({"idle CPU, Local Node, call up, " + seconds, localShare, tmuxShare, "% of a core",
         tmuxWhat, "< 0.5 %", localShare < 0.5});
  Print({"idle CPU, Remote Node, call up, " + seconds, remoteShare, tmuxShare, "% of a core",
         tmuxWhat, "< 0.5 %", remoteShare < 0.5});
  Print({"idle CPU, Local Node, against a loop polling without pause", localShare, busyShare,
         "% of a core", "a loop polling without pause", "", true});
  // No alarm is set and no clock is shown: nothing on either screen changes.
  const double localWakes = perSecond(localBefore, localAfter);
  const double remoteWakes = perSecond(remoteBefore, remoteAfter);
  const double tmuxWakes = perSecond(tmuxBefore, tmuxAfter);
  Print({"idle wake-ups per second, Local Node (nothing on the screen changes)", localWakes,
         tmuxWakes, "/s", tmuxWhat, "< 0.2 /s", localWakes < 0.2});
  Print({"idle wake-ups per second, Remote Node", remoteWakes, tmuxWakes, "/s", tmuxWhat,
         "< 0.2 /s", remoteWakes < 0.2});

  const double localMb = double(local.peakResidentKb()) / 1024;
  const double remoteMb = double(remote.peakResidentKb()) / 1024;
  const double tmuxMb = double(UseOf(tmux.pid()).peakKb) / 1024;
  const std::string memoryWhat = tmuxWhat + "; tput clear " +
                                 std::to_string(referencePeakKb / 1024) + "." +
                                 std::to_string(referencePeakKb % 1024 * 10 / 1024) + " MB";
  Print({"peak resident size (VmHWM), Local Node", localMb, tmuxMb, "MB", memoryWhat, "< 8 MB",
         localMb < 8});
  Print({"peak resident size (VmHWM), Remote Node", remoteMb, tmuxMb, "MB", memoryWhat, "< 8 MB",
         remoteMb < 8});

  // Both quit as their players would, each after its question (the Local's
  // game holds moves no saved file holds).
  local.type("\x1b");
  remote.type("\x1b");
  Expect(local, "Verify", 10s, "Local");
  local.type(std::string(kLeft) + "\r");
  Expect(remote, "Verify", 10s, "Remote");
  remote.type(std::string(kLeft) + "\r");
  int localStatus = -1, remoteStatus = -1;
  if (!local.waitForExit(20s, &localStatus) || !remote.waitForExit(20s, &remoteStatus))
    Fail("a station did not quit");
  if (!WIFEXITED(localStatus) || WEXITSTATUS(localStatus) != 0 || !WIFEXITED(remoteStatus) ||
      WEXITSTATUS(remoteStatus) != 0)
    Fail("a station quit with a failure");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--floor-local")
    return FloorLocal(std::uint16_t(std::atoi(argv[2])));
  if (argc == 3 && std::string_view(argv[1]) == "--floor-remote")
    return FloorRemote(std::uint16_t(std::atoi(argv[2])));
  const bool quick = QuickRun(argc, argv);
  std::signal(SIGPIPE, SIG_IGN);
  std::printf("rookline processes on pseudo-terminals (%s)\n", Binary().c_str());
  std::fflush(stdout);
  StartUp(quick ? 1 : 7);
  double ignored = 0, ignoredCpu = 0;
  long referencePeakKb = 0;
  TputReference(ignored, ignoredCpu, referencePeakKb);
  TwoStations(quick ? 2s : 10s, quick ? 4 : 40, referencePeakKb);
  CallSetUp(quick ? 1 : 15);
  return 0;
}
