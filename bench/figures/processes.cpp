// Whole rookline processes, each on a pseudo-terminal of its own as in a
// terminal window, driven by keys typed into the terminal and read through a
// terminal emulator.
//
// Figures:
// - start-up: from the fork to the title screen standing on the terminal
//   (before its pause), against `tput clear` on the same kind of terminal;
// - idle cost: CPU used by a Local Node and a Remote Node over ten idle
//   seconds with their call up, against a loop that polls its input without
//   ever pausing, measured over the same seconds;
// - memory: each station's peak resident size after a few moves, some chat
//   and the idle seconds, against the peak of `tput clear`;
// - move latency as the Remote's player sees it: from the last key of a
//   move typed into the Remote's terminal to the new board standing on it,
//   both processes and the terminal writer included, against the same bytes at
//   2400 bit/s.
//
// --quick: one start-up, four moves, two idle seconds.
#include <poll.h>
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
  Print({"start-up to the title screen" + of, median, Percentile(reference, 50), "ms",
         "tput clear: fork to its output", "< 20 ms", median < 20});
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
    latencies.push_back(Ms(typed, std::chrono::steady_clock::now()));
  }
  // The line bytes of a move, as the two-station benchmark counts them: the
  // last key, the closing bracket and line end, and the board frame.
  constexpr double kLineBytes = 773;
  const double lineMs = kLineBytes * 10 / 2400 * 1000;
  const std::string of = " of " + std::to_string(moves) + ", as the Remote's terminal shows it";
  const std::string reference = "773 line bytes at 2400 bit/s";
  const double median = Percentile(latencies, 50);
  Print({"move latency, median" + of, median, lineMs, "ms", reference, "< 2 ms", median < 2});
  Print({"move latency, 99th percentile" + of, Percentile(latencies, 99), lineMs, "ms", reference,
         "", true});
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

  // Ten idle seconds with the call up.
  Idle(local, remote, 1s);  // whatever the last keys set going settles
  const auto localBefore = local.cpuTime();
  const auto remoteBefore = remote.cpuTime();
  const auto start = std::chrono::steady_clock::now();
  BusyPoller poller;
  Idle(local, remote, idle);
  const auto busy = poller.stop();
  const auto window = std::chrono::steady_clock::now() - start;
  const auto share = [&](std::chrono::nanoseconds used) {
    return 100.0 * double(used.count()) /
           double(std::chrono::duration_cast<std::chrono::nanoseconds>(window).count());
  };
  const std::string seconds = std::to_string(idle.count()) + " idle seconds";
  const double busyShare = share(busy);
  const double localShare = share(local.cpuTime() - localBefore);
  const double remoteShare = share(remote.cpuTime() - remoteBefore);
  Print({"idle CPU, Local Node, call up, " + seconds, localShare, busyShare, "% of a core",
         "a loop polling without pause", "< 0.5 %", localShare < 0.5});
  Print({"idle CPU, Remote Node, call up, " + seconds, remoteShare, busyShare, "% of a core",
         "a loop polling without pause", "< 0.5 %", remoteShare < 0.5});

  const double localMb = double(local.peakResidentKb()) / 1024;
  const double remoteMb = double(remote.peakResidentKb()) / 1024;
  const double referenceMb = double(referencePeakKb) / 1024;
  Print({"peak resident size (VmHWM), Local Node", localMb, referenceMb, "MB", "tput clear",
         "< 8 MB", localMb < 8});
  Print({"peak resident size (VmHWM), Remote Node", remoteMb, referenceMb, "MB", "tput clear",
         "< 8 MB", remoteMb < 8});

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
  const bool quick = QuickRun(argc, argv);
  std::signal(SIGPIPE, SIG_IGN);
  std::printf("rookline processes on pseudo-terminals (%s)\n", Binary().c_str());
  std::fflush(stdout);
  StartUp(quick ? 1 : 7);
  double ignored = 0, ignoredCpu = 0;
  long referencePeakKb = 0;
  TputReference(ignored, ignoredCpu, referencePeakKb);
  TwoStations(quick ? 2s : 10s, quick ? 4 : 40, referencePeakKb);
  return 0;
}
