#pragma once
// Debian's pgn-extract as an independent judge of PGN text: it replays
// every move under its own rules, and with --fixresulttags corrects a
// result that mate or stalemate contradicts. A game it reads without a
// word and writes back with the same tags and tokens is one every PGN
// reader takes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/PgnFixtures.h"

namespace rookline::node::test {

// Where the build found it; empty when it did not.
inline std::filesystem::path PgnExtractProgram() {
  const std::filesystem::path program = ROOKLINE_PGN_EXTRACT;
  return !program.empty() && std::filesystem::exists(program) ? program : std::filesystem::path();
}

struct PgnExtractRun {
  int exitCode = -1;
  std::string log;     // its diagnostics: empty for a sound game
  std::string output;  // the game as it writes it back
};

// Runs pgn-extract on the text, in `scratch`, with its own options added.
inline PgnExtractRun RunPgnExtract(const std::string& pgn, const std::filesystem::path& scratch,
                                   const std::string& options = "") {
  const std::filesystem::path in = scratch / "judged.pgn", out = scratch / "judged.out",
                              log = scratch / "judged.log";
  std::ofstream(in, std::ios::binary) << pgn;
  const std::string command =
      "'" + PgnExtractProgram().string() + "' -s --nobadresults --fixresulttags " + options +
      " -l'" + log.string() + "' -o'" + out.string() + "' '" + in.string() + "' >/dev/null 2>&1";
  PgnExtractRun run;
  const int status = std::system(command.c_str());
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.log = testing::ReadWholeFile(log);
  run.output = testing::ReadWholeFile(out);
  return run;
}

// The tag lines, and the movetext split at white space and around the
// braces of comments (pgn-extract writes "{ text }").
struct PgnTokens {
  std::vector<std::string> tags;
  std::vector<std::string> movetext;
  friend bool operator==(const PgnTokens&, const PgnTokens&) = default;
};

inline void PrintTo(const PgnTokens& tokens, std::ostream* out) {
  for (const std::string& tag : tokens.tags) *out << tag << "\n";
  for (const std::string& token : tokens.movetext) *out << token << " ";
}

inline PgnTokens Tokens(const std::string& pgn) {
  PgnTokens tokens;
  std::istringstream in(pgn);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("[")) {
      tokens.tags.push_back(line);
      continue;
    }
    std::string spaced;
    for (const char c : line) spaced += c == '{' ? "{ " : c == '}' ? " }" : std::string(1, c);
    std::istringstream words(spaced);
    for (std::string word; words >> word;) tokens.movetext.push_back(word);
  }
  return tokens;
}

// The moves alone: no move numbers, no comments, no result.
inline std::vector<std::string> Moves(const std::string& pgn) {
  std::vector<std::string> moves;
  bool inComment = false;
  for (const std::string& token : Tokens(pgn).movetext) {
    if (token == "{" || token == "}") {
      inComment = token == "{";
      continue;
    }
    const bool number = token.find_first_not_of("0123456789.") == std::string::npos;
    const bool result = token == "1-0" || token == "0-1" || token == "1/2-1/2" || token == "*";
    if (!inComment && !number && !result) moves.push_back(token);
  }
  return moves;
}

// Expects pgn-extract to take the text without a word and to write back
// the same tags and the same moves, comments and result.
inline void ExpectPgnExtractAgrees(const std::string& pgn, const std::filesystem::path& scratch) {
  ASSERT_FALSE(PgnExtractProgram().empty())
      << "pgn-extract is not installed (scripts/install-deps installs it)";
  const PgnExtractRun run = RunPgnExtract(pgn, scratch);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.log, "") << pgn;
  EXPECT_EQ(Tokens(run.output), Tokens(pgn)) << "ours:\n"
                                             << pgn << "pgn-extract's:\n"
                                             << run.output;
}

}  // namespace rookline::node::test
