// The time --import-pgn takes to read a game from large crafted files, and
// the whole command (the saved game written and flushed to the disk
// besides), against the floor for the same work with no chess in it: reading the same file with a plain
// buffered read (read() in 1 MiB blocks, its lines counted with memchr), and
// `wc -l` on it as a second reference. The import reads only the first game,
// so the files are one game whose movetext goes on and on:
//   - lines of 1 MiB (the longest the reader takes), alternately of empty
//     comments "{}" and empty variations "()": a place to keep at every
//     other byte;
//   - lines of 80 bytes of comments, variations, annotation glyphs and move
//     numbers, as a commented database writes them.
// Each at 1, 10 and 100 MiB, the file read once before any timing so that
// every reader finds it cached.
//
//   bench_pgn_import [--quick]   (--quick: 1 MiB only, one run each)
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "files/PgnReader.h"
#include "node/PgnCommandLine.h"
#include "support/Figures.h"

extern char** environ;

namespace {

using namespace rookline;
using namespace rookline::bench;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMiB = std::size_t{1} << 20;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_pgn_import: %s\n", what.c_str());
  std::_Exit(1);
}

struct Kind {
  const char* what;
  std::vector<std::string> lines;  // written in turn until the file is big enough
};

Kind LongLines() {
  std::string comments, variations;
  while (comments.size() + 2 <= files::PgnReader::kLongestLine) {
    comments += "{}";
    variations += "()";
  }
  return {"1 MiB lines of {} and ()", {comments, variations}};
}

Kind CommentedLines() {
  return {"80-byte lines of comments, variations, NAGs",
          {"{This line is a comment on the move, as annotators write them.} $1 $14 ",
           "(1... c5 2. Nf3 d6 {the Sicilian} 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6) !? ",
           "(1... e5 2. Nf3 Nc6 3. Bb5 a6 (3... Nf6 4. O-O) 4. Ba4 Nf6) $6 ?! ; note"}};
}

// A game of one move whose movetext then goes on for about `bytes`.
std::size_t WriteGame(const std::filesystem::path& path, const Kind& kind, std::size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::string head = "[Event \"crafted\"]\n\n1. e4\n";
  out << head;
  std::size_t written = head.size();
  for (std::size_t i = 0; written < bytes; ++i) {
    const std::string& line = kind.lines[i % kind.lines.size()];
    out << line << '\n';
    written += line.size() + 1;
  }
  out << "*\n";
  if (!out) Fail("cannot write " + path.string());
  return written + 2;
}

// The CPU time (user and system) this thread has used, in milliseconds:
// reading and the floor are timed by it, so that a busy machine, which
// takes the processor away at random, moves neither much. With the file in
// the page cache, it is what the wall clock shows on an idle machine.
double CpuMs() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The floor: the file read in 1 MiB blocks and its lines counted.
double MsToReadBuffered(const std::filesystem::path& path, std::size_t& lines) {
  const double start = CpuMs();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open " + path.string());
  std::vector<char> buffer(kMiB);
  lines = 0;
  for (;;) {
    const ssize_t count = ::read(fd, buffer.data(), buffer.size());
    if (count < 0) Fail("cannot read " + path.string());
    if (count == 0) break;
    const char* at = buffer.data();
    const char* end = at + count;
    while (const void* found = std::memchr(at, '\n', std::size_t(end - at))) {
      ++lines;
      at = static_cast<const char*>(found) + 1;
    }
  }
  ::close(fd);
  return CpuMs() - start;
}

// `wc -l FILE` from its start to its end, output to /dev/null.
double MsForWc(const std::filesystem::path& path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string file = path.string();
  char wc[] = "wc", dashL[] = "-l";
  char* arguments[] = {wc, dashL, file.data(), nullptr};
  const auto start = Clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, "wc", &actions, nullptr, arguments, environ) != 0) Fail("cannot run wc");
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Fail("wc -l failed");
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  return ms;
}

// Reading the game as --import-pgn reads it, the file opened and read to
// the game's end.
double MsToReadGame(const std::filesystem::path& folder, const std::string& name) {
  const double start = CpuMs();
  std::error_code error;
  const files::PgnReader game = files::ReadPgnFile(folder, name, error);
  const double ms = CpuMs() - start;
  if (error || game.failed() || game.game().moves.size() != 1) Fail("the game was not read");
  return ms;
}

double MsToImport(const std::filesystem::path& folder, const std::string& name) {
  const std::vector<std::string_view> arguments = {"--import-pgn", name, "CRAFTED", "--force"};
  const auto start = Clock::now();
  const node::CommandLineAnswer answer = node::AnswerPgnCommandLine(arguments, folder);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (answer.exitCode != 0) Fail("the import failed: " + answer.errorLine);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = QuickRun(argc, argv);
  std::string pattern = (std::filesystem::temp_directory_path() / "rookline-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make a directory");
  const std::filesystem::path folder = pattern;
  const std::string name = "CRAFTED.PGN";
  const std::vector<std::size_t> sizes =
      quick ? std::vector<std::size_t>{1} : std::vector<std::size_t>{1, 10, 100};

  for (const Kind& kind : {LongLines(), CommentedLines()}) {
    for (const std::size_t mib : sizes) {
      WriteGame(folder / name, kind, mib * kMiB);
      const int runs = quick ? 1 : mib >= 100 ? 3 : 7;
      std::vector<double> games, imports, reads, wcs;
      std::size_t lines = 0;
      MsToReadBuffered(folder / name, lines);  // into the page cache
      for (int run = 0; run < runs; ++run) {
        reads.push_back(MsToReadBuffered(folder / name, lines));
        wcs.push_back(MsForWc(folder / name));
        games.push_back(MsToReadGame(folder, name));
        imports.push_back(MsToImport(folder, name));
      }
      const double game = Percentile(games, 50), read = Percentile(reads, 50);
      const std::string of = std::to_string(mib) + " MiB of " + kind.what;
      const std::string runsText = ", median of " + std::to_string(runs);
      Print({"PGN reading of " + of + runsText + " (CPU time)", game, read, "ms",
             "a plain buffered read of the file, 1 MiB blocks, lines counted", "< 3x the read",
             game < 3 * read});
      Print({"the same against wc -l", game, Percentile(wcs, 50), "ms",
             "wc -l on the file, its process included, wall clock", "", true});
      Print({"--import-pgn of " + of + ", the saved game written and flushed" + runsText +
                 " (wall clock)",
             Percentile(imports, 50), read, "ms", "the plain buffered read", "", true});
    }
  }
  std::filesystem::remove_all(folder);
  return 0;
}
