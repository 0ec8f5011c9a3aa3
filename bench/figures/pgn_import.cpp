// The time --import-pgn takes on a large file of the longest lines, each
// full of what asks the reader for a place (comments "{}" and variations
// "()", a place at every other byte), against reading the same file once,
// line by line, as the import reads it. The import should cost about one
// reading: the reader keeps its count of columns as it goes.
//
//   bench_pgn_import [--quick]   100 MB (--quick: 8 MB)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "files/PgnReader.h"
#include "node/PgnCommandLine.h"
#include "platform/system/FileServices.h"
#include "support/Figures.h"

namespace {

using namespace rookline;
using namespace rookline::bench;
using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_pgn_import: %s\n", what.c_str());
  std::_Exit(1);
}

// A game of one move whose movetext goes on for `lines` lines of the
// longest length, alternately empty comments and empty variations, and ends
// with its result.
void WriteLongGame(const std::filesystem::path& path, std::size_t lines) {
  std::ofstream out(path, std::ios::binary);
  out << "[Event \"long lines\"]\n\n1. e4\n";
  const std::size_t length = files::PgnReader::kLongestLine;
  std::string comments, variations;
  while (comments.size() + 2 <= length) {
    comments += "{}";
    variations += "()";
  }
  for (std::size_t i = 0; i < lines; ++i) out << (i % 2 == 0 ? comments : variations) << '\n';
  out << "*\n";
  if (!out) Fail("cannot write " + path.string());
}

double SecondsToReadLines(const std::filesystem::path& folder, std::string_view name,
                          std::size_t& bytes) {
  const auto start = Clock::now();
  platform::TextReader text;
  if (!text.open(folder, name)) Fail("cannot read the file");
  bytes = 0;
  while (!text.atEndOfFile() && !text.failed())
    bytes += text.readTextLine(files::PgnReader::kLongestLine + 1).size() + 1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double SecondsToImport(const std::filesystem::path& folder, const std::string& name) {
  const std::vector<std::string_view> arguments = {"--import-pgn", name, "LONG"};
  const auto start = Clock::now();
  const node::CommandLineAnswer answer = node::AnswerPgnCommandLine(arguments, folder);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (answer.exitCode != 0) Fail("the import failed: " + answer.errorLine);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = QuickRun(argc, argv);
  std::string pattern = (std::filesystem::temp_directory_path() / "rookline-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make a directory");
  const std::filesystem::path folder = pattern;
  const std::string name = "LONG.PGN";
  WriteLongGame(folder / name, quick ? 8 : 100);

  std::size_t bytes = 0;
  // The file is read once before either is timed, so both find it cached.
  SecondsToReadLines(folder, name, bytes);
  const double reading = SecondsToReadLines(folder, name, bytes);
  const double importing = SecondsToImport(folder, name);
  std::filesystem::remove_all(folder);

  const double megabytes = double(bytes) / 1e6;
  Print({"--import-pgn of " + std::to_string(int(megabytes + 0.5)) +
             " MB of 1 MiB lines of {} and ()",
         importing, reading, "s", "reading the file's lines once", "< 2x reading",
         importing < 2 * reading});
  return 0;
}
