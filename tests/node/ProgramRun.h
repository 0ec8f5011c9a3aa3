#pragma once
// The program itself, run by the shell without a terminal: what it writes
// and the exit code, as a shell sees them. For the tests of what the
// command line answers before anything is set up.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace rookline::node::test {

// The program this build made: ROOKLINE_BINARY in a test's environment, or
// beside the tests' folder.
inline std::filesystem::path ProgramPath() {
  if (const char* fromTest = std::getenv("ROOKLINE_BINARY")) return fromTest;
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "rookline";
}

struct ProgramRun {
  int exitCode = -1;  // -1: it did not run or did not exit
  std::string output;
};

// Runs the program with `arguments` (shell words) and standard input
// closed. `redirect` follows on the command line; `prefix` goes before it:
// variables for its environment ("ROOKLINE_BOARD=x"), or a cd and &&.
inline ProgramRun RunProgramWith(const std::string& arguments, const std::string& redirect = "2>&1",
                                 const std::string& prefix = "") {
  const std::string command = prefix + (prefix.empty() ? "" : " ") + "'" + ProgramPath().string() +
                              "' " + arguments + " </dev/null " + redirect;
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer{};
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
    run.output.append(buffer.data(), got);
  const int status = pclose(pipe);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

}  // namespace rookline::node::test
