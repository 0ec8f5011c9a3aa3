// How a run ends and what happens to the game in play: a player's quit lets
// it go (after asking, when it has moves to lose); any other ending (a
// signal, a lost terminal, an internal error) keeps a game with unsaved
// moves in RECOVER.RL, which LOAD lists, and says so.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "files/SavedGameRecord.h"
#include "platform/system/EndProgram.h"
#include "support/HeadlessStation.h"

namespace rookline::node {
namespace {

using namespace std::chrono_literals;
using testing::HeadlessStation;

constexpr std::uint8_t kDown = 0x50, kLeft = 0x4B, kEsc = 27;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A station with its settings in place, through the title and the main
// menu into the Local Node's loop.
struct LocalRun : HeadlessStation {
  LocalRun() {
    std::ofstream(directory / "rookline.cfg", std::ios::binary)
        << "1\r\n2400\r\nT\r\n\r\n2\r\n14\r\n";
    script.pause(4s);  // the title
    script.extended(kDown);
    script.key('\r');    // Local Player
    script.pause(10s);  // the modem start-up
  }
  void play(std::string_view move) { script.keys("[" + std::string(move)); }
  std::filesystem::path recovery() const { return directory / "RECOVER.RL"; }
};

enum class Ending { Signal, InternalError, PlayerQuits };

struct EndingCase {
  const char* label;
  bool moves;   // a move played before the end
  bool saved;   // and saved
  Ending ending;
  int exitCode;
  bool kept;    // RECOVER.RL written
};

void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.label; }

class Endings : public ::testing::TestWithParam<EndingCase> {};

TEST_P(Endings, KeepAGameWithUnsavedMovesUnlessThePlayerQuits) {
  const EndingCase& c = GetParam();
  LocalRun s;
  if (c.moves) {
    s.play("e2e4");
    s.script.keys("Ada\rBen\r");
  }
  if (c.saved) s.script.keys("[saveGAME\r");
  switch (c.ending) {
    case Ending::Signal:  // as the terminal's event source ends the run on SIGTERM
      s.script.call([] { throw EndProgram{143}; });
      break;
    case Ending::InternalError:
      s.script.call([] { throw std::logic_error("a fault"); });
      break;
    case Ending::PlayerQuits:
      s.script.key(kEsc);
      if (c.moves) {
        s.script.extended(kLeft);  // Yes, abandon it
        s.script.key('\r');
      }
      break;
  }
  EXPECT_EQ(s.station.Run(), c.exitCode);
  EXPECT_TRUE(s.script.scriptDone());
  EXPECT_EQ(std::filesystem::exists(s.recovery()), c.kept);
  if (c.kept) {
    const std::string bytes = ReadFile(s.recovery());
    ASSERT_EQ(bytes.size(), files::kSavedGameSize);
    game::GameState kept;
    ASSERT_TRUE(files::DecodeSavedGame(
        std::span<const std::uint8_t, files::kSavedGameSize>(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), files::kSavedGameSize),
        kept));
    EXPECT_EQ(kept.whiteToMove, 0) << "E2E4 is in it";
    EXPECT_EQ(kept.whiteName, "Ada");
    EXPECT_NE(s.station.endMessage.find("kept in RECOVER.RL"), std::string::npos)
        << s.station.endMessage;
  } else if (c.ending != Ending::InternalError) {
    EXPECT_EQ(s.station.endMessage, "");
  }
  if (c.ending == Ending::InternalError) {
    EXPECT_EQ(s.station.endMessage.find("stopped by an internal error: a fault"), 0u)
        << s.station.endMessage;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Local, Endings,
    ::testing::Values(
        EndingCase{"SignalWithAMovePlayed", true, false, Ending::Signal, 143, true},
        EndingCase{"InternalErrorWithAMovePlayed", true, false, Ending::InternalError, 1, true},
        EndingCase{"PlayerQuitsWithAMovePlayed", true, false, Ending::PlayerQuits, 0, false},
        EndingCase{"SignalWithNothingPlayed", false, false, Ending::Signal, 143, false},
        EndingCase{"SignalAfterTheMoveWasSaved", true, true, Ending::Signal, 143, false}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.label); });

// Esc on the modem-not-ready screen ends the run, but it is no answer to
// the quit question: the game is kept.
TEST(Endings, EscOnTheModemNotReadyScreenKeepsTheGame) {
  LocalRun s;
  s.play("e2e4");
  s.script.keys("Ada\rBen\r");
  s.script.call([&] {
    s.station.line.call.Connected();  // a call up, whose other end stopped reading
    s.device.clearToSend = false;
  });
  s.script.keys("x");
  s.script.pause(5s);  // two seconds' patience, then the screen
  s.script.key(kEsc);
  EXPECT_EQ(s.station.Run(), 0);
  EXPECT_TRUE(std::filesystem::exists(s.recovery()));
  EXPECT_NE(s.station.endMessage.find("kept in RECOVER.RL"), std::string::npos)
      << s.station.endMessage;
}

TEST(Endings, AGameThatCannotBeKeptIsSaidSo) {
  LocalRun s;
  s.play("e2e4");
  s.script.keys("Ada\rBen\r");
  s.script.call([&] {
    std::filesystem::remove_all(s.directory);  // nowhere to write it
    throw EndProgram{129};
  });
  EXPECT_EQ(s.station.Run(), 129);
  EXPECT_NE(s.station.endMessage.find("RECOVER.RL cannot be written: No such file or directory"),
            std::string::npos)
      << s.station.endMessage;
}

}  // namespace
}  // namespace rookline::node
