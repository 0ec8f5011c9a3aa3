// The machine's serial wiring from the environment: what each value means,
// the defaults, and a clear one-line answer to a value that means nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/system/EndProgram.h"
#include "platform/wiring/EnvironmentWiring.h"
#include "platform/modem/HayesModem.h"
#include "platform/modem/LineKey.h"
#include "platform/serial/TtyDevice.h"
#include "platform/terminal/DisplayChoices.h"
#include "support/FakeClock.h"
#include "support/ScratchDirectory.h"

namespace rookline::platform {

using ::rookline::testing::FakeClock;
namespace {

using Environment = std::map<std::string, std::string>;

// The lookup holds a reference to the map and hands out pointers into its strings, so the map must
// outlive every call of it. A name not in the map gives nullptr while one set to "" gives an empty
// string; the line key tests depend on that difference.
EnvironmentLookup LookupIn(const Environment& environment) {
  return [&environment](const char* name) -> const char* {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  };
}

constexpr auto kModem = PortWiring::Kind::BuiltInModem;
constexpr auto kTty = PortWiring::Kind::SerialPort;
constexpr auto kNone = PortWiring::Kind::None;

// One environment and what must be read from it: the wiring of both ports, the listen address in
// its completed form, and the phone book's path.
struct GoodCase {
  Environment environment;
  PortWiring com1, com2;
  std::string listen, phoneBook;
};

TEST(EnvironmentWiring, ValuesAndDefaults) {
  // The second row sets variables to "" and expects the same as the first row, where they are
  // unset. The words for a port are taken in either case (NONE, Modem). A listen value is
  // completed with what it lacks: "7000" becomes ":7000", and "localhost" becomes
  // "localhost:6464".
  const std::vector<GoodCase> cases = {
      {{}, {kModem, ""}, {kModem, ""}, ":6464", "rookline.dir"},
      {{{"ROOKLINE_COM1", ""}, {"ROOKLINE_LISTEN", ""}, {"ROOKLINE_PHONEBOOK", ""}},
       {kModem, ""},
       {kModem, ""},
       ":6464",
       "rookline.dir"},
      {{{"ROOKLINE_COM1", "/dev/ttyUSB0"}, {"ROOKLINE_COM2", "none"}},
       {kTty, "/dev/ttyUSB0"},
       {kNone, ""},
       ":6464",
       "rookline.dir"},
      {{{"ROOKLINE_COM1", "NONE"}, {"ROOKLINE_COM2", "Modem"}, {"ROOKLINE_LISTEN", "7000"}},
       {kNone, ""},
       {kModem, ""},
       ":7000",
       "rookline.dir"},
      {{{"ROOKLINE_COM2", "./pty"}, {"ROOKLINE_LISTEN", "127.0.0.1:6500"}},
       {kModem, ""},
       {kTty, "./pty"},
       "127.0.0.1:6500",
       "rookline.dir"},
      {{{"ROOKLINE_LISTEN", "[::1]:6501"}, {"ROOKLINE_PHONEBOOK", "/home/a/friends.dir"}},
       {kModem, ""},
       {kModem, ""},
       "[::1]:6501",
       "/home/a/friends.dir"},
      {{{"ROOKLINE_LISTEN", "localhost"}},
       {kModem, ""},
       {kModem, ""},
       "localhost:6464",
       "rookline.dir"},
  };
  for (const auto& c : cases) {
    std::string problem;
    const auto wiring = ReadMachineWiring(LookupIn(c.environment), problem);
    ASSERT_TRUE(wiring) << problem;
    EXPECT_EQ(wiring->com1, c.com1);
    EXPECT_EQ(wiring->com2, c.com2);
    EXPECT_EQ(wiring->modem.listenAddress, c.listen);
    EXPECT_EQ(wiring->modem.phoneBook, c.phoneBook);
    // A good environment must leave the problem text untouched as well as return a wiring.
    EXPECT_EQ(problem, "");
  }
}

// An environment that must be refused, with the whole message expected for it; the line key tests
// use it too.
struct BadCase {
  Environment environment;
  std::string problem;
};

TEST(EnvironmentWiring, BadValuesAreNamedInOneLine) {
  // The messages are compared whole, so a change of wording in the reader must be made here as
  // well. A bare "ttyS0" is refused, where "./pty" and "/dev/ttyUSB0" are accepted above. A long
  // value is shortened in the message: of the 5000 characters, 60 are quoted and "..." follows the
  // closing quote.
  const std::vector<BadCase> cases = {
      {{{"ROOKLINE_COM1", "ttyS0"}},
       "ROOKLINE_COM1=\"ttyS0\": expected modem, none or the path of a serial port (such as "
       "/dev/ttyS0)"},
      {{{"ROOKLINE_COM2", "modme"}},
       "ROOKLINE_COM2=\"modme\": expected modem, none or the path of a serial port (such as "
       "/dev/ttyS0)"},
      {{{"ROOKLINE_LISTEN", "99999"}},
       "ROOKLINE_LISTEN=\"99999\": expected host:port, [IPv6 address]:port, :port or a port "
       "number"},
      {{{"ROOKLINE_LISTEN", "host:port"}},
       "ROOKLINE_LISTEN=\"host:port\": expected host:port, [IPv6 address]:port, :port or a port "
       "number"},
      // What the terminal would take as a control sequence is not echoed.
      {{{"ROOKLINE_COM1", "\x1b]0;x\x07"}},
       "ROOKLINE_COM1=\"\\x1B]0;x\\x07\": expected modem, none or the path of a serial port (such as "
       "/dev/ttyS0)"},
      {{{"ROOKLINE_PHONEBOOK", std::string(5000, 'a')}},
       "ROOKLINE_PHONEBOOK=\"" + std::string(60, 'a') + "\"...: the path is too long"},
  };
  for (const auto& c : cases) {
    std::string problem;
    EXPECT_FALSE(ReadMachineWiring(LookupIn(c.environment), problem));
    EXPECT_EQ(problem, c.problem);
    EXPECT_EQ(problem.find('\n'), std::string::npos);
  }
}

TEST(EnvironmentWiring, TheLineKeyFromAVariableOrAFileAndNeverRepeated) {
  rookline::testing::ScratchDirectory directory;
  const LineKey key = LineKey::generate();
  const std::string code = FormatLineKeyCode(key);
  const auto keyFile = directory.path() / "line.key";
  // The unnamed stream closes at the end of this statement, so the code is on disk before the
  // file's mode is set and before it is read back.
  std::ofstream(keyFile) << code << "\n";
  ::chmod(keyFile.c_str(), 0600);
  // Holds the same good code as the other file, so that its mode, 0644 against 0600, is the one
  // reason to refuse it.
  const auto openFile = directory.path() / "open.key";
  std::ofstream(openFile) << code << "\n";
  ::chmod(openFile.c_str(), 0644);

  std::string problem;
  const auto none = ReadMachineWiring(LookupIn({}), problem);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->modem.lineKey);
  // The same key must come from either source. In the second environment ROOKLINE_LINE_KEY is set
  // but empty beside a usable file: the file is taken, and the two do not count as both set.
  for (const Environment& environment :
       {Environment{{"ROOKLINE_LINE_KEY", code}},
        Environment{{"ROOKLINE_LINE_KEY_FILE", keyFile.string()}, {"ROOKLINE_LINE_KEY", ""}}}) {
    const auto wiring = ReadMachineWiring(LookupIn(environment), problem);
    ASSERT_TRUE(wiring) << problem;
    ASSERT_TRUE(wiring->modem.lineKey);
    EXPECT_TRUE(*wiring->modem.lineKey == key);
  }

  std::string typo = code;
  // The fourth character becomes Z, or Y if it was Z already, so the code differs from the good
  // one whatever key was generated.
  typo[3] = typo[3] == 'Z' ? 'Y' : 'Z';
  const std::vector<BadCase> cases = {
      {{{"ROOKLINE_LINE_KEY", typo}},
       "ROOKLINE_LINE_KEY: the line key code's check does not match: a character is mistyped"},
      {{{"ROOKLINE_LINE_KEY", code}, {"ROOKLINE_LINE_KEY_FILE", keyFile.string()}},
       "ROOKLINE_LINE_KEY and ROOKLINE_LINE_KEY_FILE are both set: give one"},
      {{{"ROOKLINE_LINE_KEY_FILE", openFile.string()}},
       "ROOKLINE_LINE_KEY_FILE=\"" + openFile.string() +
           "\": the line key file may be read or changed by others (chmod 600 it)"},
  };
  for (const auto& c : cases) {
    // The string is shared with the calls above, so it is emptied to keep an old message from
    // passing for a new one.
    problem.clear();
    EXPECT_FALSE(ReadMachineWiring(LookupIn(c.environment), problem));
    EXPECT_EQ(problem, c.problem);
    // Nine characters from the middle of the code stand for the secret: none of the messages may
    // contain them, even where the code was rightly typed and the fault lies elsewhere.
    EXPECT_EQ(problem.find(code.substr(5, 9)), std::string::npos);
  }
}

// A key variable that is set but empty is a mistake ("$(cat /missing)"),
// never "no key": taking it so would put the line back in the clear.
TEST(EnvironmentWiring, AnEmptyKeyVariableIsAMistakeNotNoKey) {
  const std::string keyEmpty =
      "ROOKLINE_LINE_KEY is set but empty: give the line key's code, or unset it for a line in "
      "the clear";
  const std::string fileEmpty =
      "ROOKLINE_LINE_KEY_FILE is set but empty: give the key file's path, or unset it for a line "
      "in the clear";
  // With both variables empty the message names ROOKLINE_LINE_KEY. The last row shows that good
  // values in other variables do not hide the mistake.
  const std::vector<BadCase> cases = {
      {{{"ROOKLINE_LINE_KEY", ""}}, keyEmpty},
      {{{"ROOKLINE_LINE_KEY_FILE", ""}}, fileEmpty},
      {{{"ROOKLINE_LINE_KEY", ""}, {"ROOKLINE_LINE_KEY_FILE", ""}}, keyEmpty},
      {{{"ROOKLINE_LINE_KEY", ""}, {"ROOKLINE_COM1", "modem"}, {"ROOKLINE_LISTEN", "7000"}},
       keyEmpty},
  };
  for (const auto& c : cases) {
    std::string problem;
    EXPECT_FALSE(ReadMachineWiring(LookupIn(c.environment), problem));
    EXPECT_EQ(problem, c.problem);
  }
  // Through the program's own wiring: one line and the usage status.
  FakeClock clock;
  for (const char* name : {"ROOKLINE_LINE_KEY", "ROOKLINE_LINE_KEY_FILE"}) {
    const Environment environment = {{name, ""}};
    try {
      EnvironmentWiring wiring(clock, LookupIn(environment));
      // Reached only if the constructor did not throw. The handler below catches EndProgram alone,
      // so another kind of exception fails the test too.
      FAIL() << name << " set but empty must end the run";
    } catch (const EndProgram& end) {
      EXPECT_EQ(end.exitCode, kBadWiringExit);
      // rfind with position 0 can match only at the start, so a result of 0 means that the message
      // begins with the variable's name.
      EXPECT_EQ(end.message.rfind(std::string(name) + " is set but empty", 0), 0u) << end.message;
      EXPECT_EQ(end.message.find('\n'), std::string::npos);
    }
  }
}

TEST(EnvironmentWiring, WiresEachPortToItsDevice) {
  FakeClock clock;
  // Port 0 lets the system choose a free port, so the test does not depend on a fixed one being
  // unused.
  const Environment environment = {{"ROOKLINE_COM1", "/dev/ttyS7"},
                                   {"ROOKLINE_COM2", "modem"},
                                   {"ROOKLINE_LISTEN", "127.0.0.1:0"}};
  EnvironmentWiring wiring(clock, LookupIn(environment));
  // The cast gives nullptr for a device of another class, so this checks which kind was wired and
  // not just that there is one.
  auto* tty = dynamic_cast<TtyDevice*>(wiring.device(1));
  ASSERT_NE(tty, nullptr);
  EXPECT_EQ(tty->path(), "/dev/ttyS7");
  EXPECT_NE(dynamic_cast<HayesModem*>(wiring.device(2)), nullptr);
  // A port number beyond the two gives nullptr, the same answer as a port wired to none below.
  EXPECT_EQ(wiring.device(3), nullptr);

  EnvironmentWiring absent(clock, LookupIn({{"ROOKLINE_COM1", "none"}, {"ROOKLINE_COM2", "none"}}));
  EXPECT_EQ(absent.device(1), nullptr);
  EXPECT_EQ(absent.device(2), nullptr);
}

TEST(EnvironmentWiring, BadValueEndsTheRunWithItsReason) {
  FakeClock clock;
  // "COM2" is a port's name but neither a known word nor a path, so it is refused like any other
  // bare word in the table of bad values.
  const Environment environment = {{"ROOKLINE_COM2", "COM2"}};
  try {
    EnvironmentWiring wiring(clock, LookupIn(environment));
    FAIL() << "a bad value must end the run";
  } catch (const EndProgram& end) {
    EXPECT_EQ(end.exitCode, kBadWiringExit);
    EXPECT_EQ(end.message.rfind("ROOKLINE_COM2=\"COM2\"", 0), 0u) << end.message;
  }
}

}  // namespace
}  // namespace rookline::platform

// The display choices beside the wiring: ROOKLINE_PIECES, NO_COLOR, ESCDELAY.
namespace rookline::platform {
namespace {

TEST(DisplayChoices, ValuesAndDefaults) {
  using std::chrono::milliseconds;
  const struct {
    Environment environment;
    // Empty when the player chose no style; the style then depends on the terminal and on
    // NO_COLOR.
    std::optional<PieceStyle> pieces;
    bool noColour;
    Duration escDelay;
    // The style expected from piecesOn(true) and piecesOn(false). With nothing chosen they differ:
    // Pc on UTF-8 and Letters otherwise. A chosen style is used on both.
    PieceStyle onUtf8, onEightBit;
  } cases[] = {
      {{}, std::nullopt, false, kDefaultEscDelay, PieceStyle::Pc, PieceStyle::Letters},
      {{{"ROOKLINE_PIECES", ""}, {"NO_COLOR", ""}, {"ESCDELAY", ""}},
       std::nullopt, false, kDefaultEscDelay, PieceStyle::Pc, PieceStyle::Letters},
      {{{"ROOKLINE_PIECES", "unicode"}}, PieceStyle::Unicode, false, kDefaultEscDelay,
       PieceStyle::Unicode, PieceStyle::Unicode},
      {{{"ROOKLINE_PIECES", "Letters"}}, PieceStyle::Letters, false, kDefaultEscDelay,
       PieceStyle::Letters, PieceStyle::Letters},
      // NO_COLOR: letters unless the player chose otherwise.
      {{{"NO_COLOR", "1"}}, std::nullopt, true, kDefaultEscDelay, PieceStyle::Letters,
       PieceStyle::Letters},
      {{{"NO_COLOR", "yes"}, {"ROOKLINE_PIECES", "pc"}}, PieceStyle::Pc, true, kDefaultEscDelay,
       PieceStyle::Pc, PieceStyle::Pc},
      {{{"ESCDELAY", "25"}}, std::nullopt, false, milliseconds(25), PieceStyle::Pc,
       PieceStyle::Letters},
      {{{"ESCDELAY", "0"}}, std::nullopt, false, milliseconds(0), PieceStyle::Pc,
       PieceStyle::Letters},
      {{{"ESCDELAY", "99999999"}}, std::nullopt, false, kLongestEscDelay, PieceStyle::Pc,
       PieceStyle::Letters},
      // As curses does, a value that is no number of milliseconds is passed over.
      {{{"ESCDELAY", "-5"}}, std::nullopt, false, kDefaultEscDelay, PieceStyle::Pc,
       PieceStyle::Letters},
      {{{"ESCDELAY", "fast"}}, std::nullopt, false, kDefaultEscDelay, PieceStyle::Pc,
       PieceStyle::Letters},
  };
  for (const auto& c : cases) {
    std::string problem;
    const auto choices = ReadDisplayChoices(LookupIn(c.environment), problem);
    ASSERT_TRUE(choices) << problem;
    EXPECT_EQ(choices->pieces, c.pieces);
    EXPECT_EQ(choices->noColour, c.noColour);
    EXPECT_EQ(choices->escDelay, c.escDelay);
    EXPECT_EQ(choices->piecesOn(true), c.onUtf8);
    EXPECT_EQ(choices->piecesOn(false), c.onEightBit);
  }
}

TEST(DisplayChoices, ABadPieceStyleIsNamedInOneLine) {
  // The third value holds an escape sequence that clears a screen; echoed raw, it would act on the
  // player's terminal.
  for (const std::string value : {"ascii", "pcx", "\x1b[2J"}) {
    const Environment environment{{"ROOKLINE_PIECES", value}};
    std::string problem;
    EXPECT_FALSE(ReadDisplayChoices(LookupIn(environment), problem));
    EXPECT_EQ(problem.find("ROOKLINE_PIECES="), 0u) << problem;
    EXPECT_NE(problem.find("expected pc, unicode or letters"), std::string::npos) << problem;
    // Only 0x20 to 0x7E pass, which also rules out a line break. A byte from 0x80 up fails whether
    // char is signed (below 0x20) or unsigned (above 0x7E).
    for (const char c : problem) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << problem;
  }
}

}  // namespace
}  // namespace rookline::platform
