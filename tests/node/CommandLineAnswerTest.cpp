/*
 * Checks how the program's arguments are answered, first through the function that decides and
 * then by running the built program in a shell. The decision comes back as a value: start the
 * station, perhaps in a role, or else give text for standard output or one error line, together
 * with an exit code. That part can therefore be tested without a terminal or captured streams. The
 * program runs cover what the value cannot show: the streams used, the exit codes a shell sees,
 * and the refusal of bad environment settings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/modem/LineKey.h"
#include "node/CommandLineAnswer.h"
#include "node/ProgramRun.h"
#include "node/Refereeing.h"
#include "support/WrittenMoves.h"

namespace rookline::node {
namespace {

using Args = std::vector<std::string_view>;

// A made-up folder, so finding it in the help proves that the text uses the one passed in.
constexpr std::string_view kFolder = "/opt/test-prefix/share/games/rookline";

CommandLineAnswer Answer(const Args& args) {
  return AnswerCommandLine(args, kFolder);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the line ends, so a final newline adds no empty line: "a\nb\n" gives two lines
  // and an empty text gives none.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CommandLine, NoArgumentsStartsTheStationAsAlways) {
  const CommandLineAnswer answer = Answer({});
  EXPECT_TRUE(answer.runStation);
  EXPECT_EQ(answer.standardOutput, "");
  EXPECT_EQ(answer.errorLine, "");
}

TEST(CommandLine, HelpNamesTheWiringTheFilesTheKeysAndWhereToReadMore) {
  const CommandLineAnswer answer = Answer({"--help"});
  EXPECT_FALSE(answer.runStation);
  EXPECT_EQ(answer.exitCode, 0);
  EXPECT_EQ(answer.errorLine, "");
  const std::string& text = answer.standardOutput;
  // rfind with position 0 can only match at the very start, so this is a starts-with test.
  EXPECT_EQ(text.rfind("Usage: rookline [-h | --help | --version]\n", 0), 0u);
  for (const std::string_view needed : std::initializer_list<std::string_view>{
           "ROOKLINE_COM1", "ROOKLINE_COM2", "ROOKLINE_LISTEN", "ROOKLINE_PHONEBOOK", "ROOKLINE_LOG",
           "rookline.cfg", "rookline.dir", "rookline.hlp", "NAME.RL", "rookline.scr", "F2", "F3",
           "Esc", "man 6 rookline", kFolder}) {
    EXPECT_NE(text.find(needed), std::string::npos) << needed;
  }
  // Readable in the 80-column terminal the program itself needs.
  for (const std::string& line : Lines(text)) EXPECT_LE(line.size(), 79u) << line;
  EXPECT_EQ(text.back(), '\n');
  // A move is written as it is typed: the ']' follows by itself.
  EXPECT_NE(text.find("[e2e4"), std::string::npos);
  // The help shows the typed form [e2e4, so a move with its closing bracket must appear nowhere in
  // it.
  EXPECT_FALSE(testing::WritesABracketedMove(text)) << text;
}

TEST(CommandLine, ShortHelpIsTheSameAsHelp) {
  const CommandLineAnswer help = Answer({"--help"});
  const CommandLineAnswer shortHelp = Answer({"-h"});
  EXPECT_FALSE(shortHelp.runStation);
  EXPECT_EQ(shortHelp.exitCode, 0);
  EXPECT_EQ(shortHelp.errorLine, "");
  EXPECT_EQ(shortHelp.standardOutput, help.standardOutput);
}

TEST(CommandLine, VersionIsTheNameAndNumberThenOneLine) {
  const CommandLineAnswer answer = Answer({"--version"});
  EXPECT_FALSE(answer.runStation);
  EXPECT_EQ(answer.exitCode, 0);
  const std::vector<std::string> lines = Lines(answer.standardOutput);
  // Fatal, because both lines are indexed below.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "rookline 3.4");
  EXPECT_FALSE(lines[1].empty());
}

TEST(CommandLine, NewLineKeyPrintsAFreshCodeEachTime) {
  const CommandLineAnswer first = Answer({"--new-line-key"});
  const CommandLineAnswer second = Answer({"--new-line-key"});
  EXPECT_FALSE(first.runStation);
  EXPECT_EQ(first.exitCode, 0);
  ASSERT_FALSE(first.standardOutput.empty());
  EXPECT_EQ(first.standardOutput.back(), '\n');
  // The code without its newline, which belongs to the output and not to the code.
  const std::string code = first.standardOutput.substr(0, first.standardOutput.size() - 1);
  std::string problem;
  EXPECT_TRUE(platform::ParseLineKeyCode(code, problem)) << problem;
  // Two runs must differ: a fixed code would parse just as well and pass the check above.
  EXPECT_NE(first.standardOutput, second.standardOutput);
}

TEST(CommandLine, AnyOtherArgumentIsRefusedInOneSafeLine) {
  struct Case {
    Args args;
    std::string mentions;
  };
  // Exact spelling is required (-H and --HELP are refused), an unknown argument is named whether
  // it stands first or last, and the options that only print an answer do not combine, not even
  // with themselves. Bytes outside printable ASCII are shown as \x and two hex digits: ESC becomes
  // \x1B, and the two UTF-8 bytes of an accented e become \xC3\xA9.
  const std::vector<Case> cases = {
      {{"-H"}, "\"-H\""},
      {{"-hv"}, "\"-hv\""},
      {{"--helpme"}, "\"--helpme\""},
      {{"--HELP"}, "\"--HELP\""},
      {{""}, "\"\""},
      {{"--help", "extra"}, "\"extra\""},
      {{"extra", "--help"}, "\"extra\""},
      {{"--help", "--version"}, "alone"},
      {{"-h", "-h"}, "alone"},
      {{"--version", "--version"}, "alone"},
      {{"--new-line-key", "--help"}, "alone"},
      // A control sequence in an argument never reaches the terminal.
      {{"\x1b]0;owned\x07\r\n"}, "\"\\x1B]0;owned\\x07\\x0D\\x0A\""},
      {{"caf\xC3\xA9"}, "\"caf\\xC3\\xA9\""},
  };
  for (const Case& c : cases) {
    const CommandLineAnswer answer = Answer(c.args);
    SCOPED_TRACE(c.mentions);
    EXPECT_FALSE(answer.runStation);
    EXPECT_EQ(answer.exitCode, kBadArgumentsExit);
    EXPECT_EQ(answer.standardOutput, "");
    EXPECT_NE(answer.errorLine.find(c.mentions), std::string::npos) << answer.errorLine;
    EXPECT_NE(answer.errorLine.find("--help"), std::string::npos) << answer.errorLine;
    for (const char ch : answer.errorLine) {
      // Where char is signed, 0xC3 is -61 and fails the first half; where it is unsigned, it is
      // 195 and fails the second. The cast makes the message show 195 either way.
      EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << int(static_cast<unsigned char>(ch));
    }
  }
}

// The program itself, without a terminal: the options answer before anything
// is set up, on the streams and with the exit codes a shell sees.
using test::ProgramPath;
using test::ProgramRun;
using test::RunProgramWith;

TEST(CommandLine, TheProgramAnswersWithoutATerminal) {
  // Fatal, so that a program not yet built is reported as that and not as a row of wrong exit
  // codes.
  ASSERT_TRUE(std::filesystem::exists(ProgramPath())) << ProgramPath() << " is not built";

  const ProgramRun version = RunProgramWith("--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.output.rfind("rookline 3.4\n", 0), 0u) << version.output;

  // Standard error is thrown away, so the text checked must have come on standard output.
  const ProgramRun help = RunProgramWith("--help", "2>/dev/null");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("ROOKLINE_LISTEN"), std::string::npos);
  EXPECT_NE(help.output.find("/share/games/rookline\n"), std::string::npos)
      << "names the folder the build installs the help file in";
  const ProgramRun shortHelp = RunProgramWith("-h", "2>/dev/null");
  EXPECT_EQ(shortHelp.exitCode, 0);
  EXPECT_EQ(shortHelp.output, help.output);

  // The shell applies redirections from left to right: standard error goes to the captured output
  // first, then standard output is dropped. In the other order both would be dropped.
  const ProgramRun refused = RunProgramWith("--colour 2>&1 >/dev/null", "");
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(Lines(refused.output).size(), 1u) << refused.output;
  EXPECT_EQ(refused.output.rfind("rookline: unknown argument \"--colour\"", 0), 0u);

  // Help that cannot be written is a failure.
  if (std::filesystem::exists("/dev/full")) {
    // Writes to /dev/full fail as if the disk were full, so the exit code has to tell of the lost
    // help text. The device does not exist on every platform, hence the condition.
    const ProgramRun full = RunProgramWith("--help", ">/dev/full 2>&1");
    EXPECT_EQ(full.exitCode, 1);
  }
}

TEST(CommandLine, RefereeIsChosenByOptionOrEnvironment) {
  const CommandLineAnswer alone = Answer({"--referee"});
  EXPECT_TRUE(alone.runStation);
  EXPECT_TRUE(alone.referee);
  EXPECT_FALSE(Answer({}).referee);
  for (const Args& args : {Args{"--referee", "--help"}, Args{"--referee", "x"}}) {
    const CommandLineAnswer refused = Answer(args);
    EXPECT_FALSE(refused.runStation) << args.back();
    EXPECT_EQ(refused.exitCode, kBadArgumentsExit) << args.back();
  }
  EXPECT_NE(Answer({"--help"}).standardOutput.find("ROOKLINE_REFEREE=on"), std::string::npos);

  // Unset, empty and off all mean no referee, and on is matched exactly. Anything else gives no
  // value at all, not false, so a mistyped setting is not silently taken as off.
  struct Case {
    const char* value;  // null: unset
    std::optional<bool> on;
  } cases[] = {{nullptr, false}, {"", false}, {"off", false}, {"on", true},
               {"ON", std::nullopt}, {"yes", std::nullopt}, {"on ", std::nullopt}};
  for (const Case& c : cases) {
    std::string problem;
    // Stands in for the environment and knows only the one name, so a lookup of any other variable
    // would find it unset and fail the row for on.
    const auto on = ReadRefereeChoice(
        [&](const char* name) { return std::string_view(name) == "ROOKLINE_REFEREE" ? c.value : nullptr; },
        problem);
    EXPECT_EQ(on, c.on) << (c.value ? c.value : "(unset)");
    // A problem is reported exactly when there is no value.
    EXPECT_EQ(problem.empty(), c.on.has_value()) << problem;
    if (!c.on) {
      EXPECT_EQ(problem.rfind("ROOKLINE_REFEREE=\"", 0), 0u) << problem;
    }
  }
}

TEST(CommandLine, CallAndAnswerStartTheStationInARole) {
  struct Good {
    Args args;
    std::string call;
    bool answer;
    bool referee;
  };
  // The numbers robot-w 20 10s and the host with a port are both 14 characters long, the longest
  // allowed; the 15 digits among the refused rows are one too many. Repeating --referee is
  // accepted, while --call and --answer may each be given once.
  const std::vector<Good> good = {
      {{"--call", "robot"}, "robot", false, false},
      {{"--call", "555-1234"}, "555-1234", false, false},
      {{"--call", "robot-w 20 10s"}, "robot-w 20 10s", false, false},
      {{"--call", "127.0.0.1:6464"}, "127.0.0.1:6464", false, false},
      {{"--referee", "--call", "robot 5"}, "robot 5", false, true},
      {{"--call", "robot", "--referee"}, "robot", false, true},
      {{"--answer"}, "", true, false},
      {{"--referee", "--referee"}, "", false, true},
  };
  for (const Good& c : good) {
    const CommandLineAnswer answer = Answer(c.args);
    SCOPED_TRACE(c.args.front());
    EXPECT_TRUE(answer.runStation) << answer.errorLine;
    EXPECT_EQ(answer.call, c.call);
    EXPECT_EQ(answer.answer, c.answer);
    EXPECT_EQ(answer.referee, c.referee);
  }
  struct Bad {
    Args args;
    std::string mentions;
  };
  // An option after --call is not taken as its number, so --call --referee still lacks one. --call
  // and --answer exclude each other in either order.
  const std::vector<Bad> bad = {
      {{"--call"}, "--call needs the number"},
      {{"--call", "--referee"}, "--call needs the number"},
      {{"--call", ""}, "not \"\""},
      {{"--call", "   "}, "not \"   \""},
      {{"--call", "123456789012345"}, "1 to 14"},
      {{"--call", "robot\x1b[2J"}, "\\x1B[2J"},
      {{"--call", "robot", "--call", "robot"}, "twice"},
      {{"--answer", "--answer"}, "twice"},
      {{"--call", "robot", "--answer"}, "give one"},
      {{"--answer", "--call", "robot"}, "give one"},
      {{"--answer", "--referee"}, "--referee goes with --call"},
      {{"--call", "robot", "extra"}, "\"extra\" does not go with"},
      {{"--answer", "--help"}, "\"--help\" does not go with"},
      {{"--help", "--answer"}, "\"--help\" does not go with"},
      {{"--call", "robot", "--version"}, "\"--version\" does not go with"},
      {{"--call", "robot", "--robot"}, "--robot"},
  };
  for (const Bad& c : bad) {
    const CommandLineAnswer answer = Answer(c.args);
    SCOPED_TRACE(c.mentions);
    EXPECT_FALSE(answer.runStation);
    EXPECT_EQ(answer.exitCode, kBadArgumentsExit);
    EXPECT_EQ(answer.standardOutput, "");
    EXPECT_NE(answer.errorLine.find(c.mentions), std::string::npos) << answer.errorLine;
    // Holds even for the number with an escape sequence in it, since the message shows such bytes
    // in escaped form.
    EXPECT_EQ(answer.errorLine.find('\n'), std::string::npos) << answer.errorLine;
  }
  const std::string help = Answer({"--help"}).standardOutput;
  for (const std::string_view needed : {"--call NUMBER", "--answer", "robot-white", "robot 5"})
    EXPECT_NE(help.find(needed), std::string::npos) << needed;
}

TEST(CommandLine, ABadRefereeChoiceStopsTheProgramInOneLine) {
  ASSERT_TRUE(std::filesystem::exists(ProgramPath())) << ProgramPath() << " is not built";
  // The variable is judged even though --referee has already made the choice: a bad value stops
  // the program all the same.
  const ProgramRun refused =
      RunProgramWith("--referee", "2>&1 >/dev/null", "ROOKLINE_REFEREE=maybe");
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.output, "rookline: ROOKLINE_REFEREE=\"maybe\": expected on or off\n");
}

TEST(CommandLine, GuestTakesOneNameAtMost) {
  const CommandLineAnswer plain = Answer({"--guest"});
  EXPECT_TRUE(plain.runStation);
  EXPECT_TRUE(plain.guest);
  EXPECT_EQ(plain.guestName, "");
  const CommandLineAnswer named = Answer({"--guest", "ben"});
  EXPECT_TRUE(named.guest);
  EXPECT_EQ(named.guestName, "ben");
  EXPECT_FALSE(Answer({}).guest);
  // Refused are a second name, a name with spaces, one of 13 letters, and --guest together with
  // --referee in either order.
  for (const Args& args : {Args{"--guest", "ben", "ann"}, Args{"--guest", "b e n"},
                           Args{"--guest", "averylongname"}, Args{"--guest", "--referee"},
                           Args{"--referee", "--guest"}}) {
    const CommandLineAnswer refused = Answer(args);
    EXPECT_FALSE(refused.runStation) << args.back();
    EXPECT_EQ(refused.exitCode, kBadArgumentsExit) << args.back();
    // Exactly one line also means that the message is not empty.
    EXPECT_EQ(Lines(refused.errorLine).size(), 1u) << refused.errorLine;
  }
  EXPECT_NE(Answer({"--help"}).standardOutput.find("--guest [NAME]"), std::string::npos);
}

// A guest's session without a terminal, or with a name that is none, ends
// in one line before anything is set up.
TEST(CommandLine, AGuestWithoutATerminalOrWithABadNameIsRefusedInOneLine) {
  ASSERT_TRUE(std::filesystem::exists(ProgramPath())) << ProgramPath() << " is not built";
  // With /dev/null as standard input there is no terminal. The arguments themselves are valid, so
  // the exit code is 1 and not the 2 of a bad command line.
  const ProgramRun noTerminal = RunProgramWith("--guest 2>&1 </dev/null >/dev/null", "");
  EXPECT_EQ(noTerminal.exitCode, 1);
  EXPECT_EQ(noTerminal.output, "rookline: a guest's game needs a terminal: connect with ssh -t\n");
}

// A board facing that makes no sense stops the program before it takes the
// terminal: one line on standard error, exit status 2.
TEST(CommandLine, ABadBoardFacingStopsTheProgramInOneLine) {
  ASSERT_TRUE(std::filesystem::exists(ProgramPath())) << ProgramPath() << " is not built";
  // Run without arguments, which would otherwise start the station, so the refusal comes from the
  // environment alone.
  const ProgramRun refused = RunProgramWith("", "2>&1 >/dev/null", "ROOKLINE_BOARD=upside-down");
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.output,
            "rookline: ROOKLINE_BOARD=\"upside-down\": expected turn, white or black\n");
}

}  // namespace
}  // namespace rookline::node
