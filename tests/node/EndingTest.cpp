// How a run ends and what happens to the game in play: a player's quit lets
// it go (after asking, when it has moves to lose); any other ending (a
// signal, a lost terminal, an internal error) keeps a game with unsaved
// moves in RECOVER.RL, which LOAD lists, and says so.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/SavedGame.h"
#include "files/SavedGameRecord.h"
#include "node/Startup.h"
#include "platform/system/FileServices.h"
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
  EXPECT_EQ(s.station.run(), c.exitCode);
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
    s.station.line.call.connected();  // a call up, whose other end stopped reading
    s.device.clearToSend = false;
  });
  s.script.keys("x");
  s.script.pause(5s);  // two seconds' patience, then the screen
  s.script.key(kEsc);
  EXPECT_EQ(s.station.run(), 0);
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
  EXPECT_EQ(s.station.run(), 129);
  EXPECT_NE(s.station.endMessage.find("RECOVER.RL cannot be written: No such file or directory"),
            std::string::npos)
      << s.station.endMessage;
}

// Two runs in one folder end abnormally, each with its own game: both are
// kept, the second under the next name, and the next start says on its
// title screen which wait and where.
TEST(Endings, ASecondAbnormalEndKeepsBothGamesAndTheNextStartSaysSo) {
  LocalRun first;
  first.play("e2e4");
  first.script.keys("Ada\rBen\r");
  first.script.call([] { throw EndProgram{143}; });
  EXPECT_EQ(first.station.run(), 143);
  const std::string gameA = ReadFile(first.recovery());
  ASSERT_EQ(gameA.size(), files::kSavedGameSize);

  LocalRun second;
  std::filesystem::copy_file(first.recovery(), second.recovery());
  second.play("d2d4");
  second.script.keys("Cleo\rDan\r");
  second.script.call([] { throw std::logic_error("a fault"); });
  EXPECT_EQ(second.station.run(), 1);
  EXPECT_EQ(ReadFile(second.recovery()), gameA) << "the first game is still there";
  const std::string gameB = ReadFile(second.directory / "RECOVER1.RL");
  ASSERT_EQ(gameB.size(), files::kSavedGameSize);
  EXPECT_NE(gameB.find("Cleo"), std::string::npos);
  EXPECT_NE(second.station.endMessage.find("kept in RECOVER1.RL ([load] it)"), std::string::npos)
      << second.station.endMessage;

  // The next start, in that folder: the title screen names both and the
  // folder, and the run goes on to the menu as usual.
  HeadlessStation third;
  std::filesystem::copy_file(second.directory / "rookline.cfg", third.directory / "rookline.cfg");
  std::filesystem::copy_file(second.recovery(), third.directory / "RECOVER.RL");
  std::filesystem::copy_file(second.directory / "RECOVER1.RL", third.directory / "RECOVER1.RL");
  std::string title12, title13;
  third.script.call([&] {
    title12 = third.rowText(12);
    title13 = third.rowText(13);
  });
  third.script.pause(4s);
  third.script.key(kEsc);  // Quit at the main menu
  EXPECT_EQ(third.station.run(), 0) << third.station.endMessage;
  EXPECT_NE(title12.find("2 recovered games are waiting: RECOVER.RL, RECOVER1.RL"),
            std::string::npos)
      << title12;
  EXPECT_NE(title13.find("in " + platform::CurrentDirectory(third.directory)), std::string::npos)
      << title13;
}

// What a failing program would keep, as the station offers it before each
// wait: nothing while there is nothing to lose; the game's record under the
// name an ending in order would take while the game is not yet on disk;
// and the file the station made for it once it is, to be replaced.
TEST(Endings, WhatAFailingProgramKeepsIsTheGamesRecovery) {
  LocalRun s;
  std::optional<platform::FileToKeep> before, notYetOnDisk, onDisk;
  s.script.call([&] { before = s.station.recoveryOnFailure(); });
  s.play("e2e4");
  s.script.keys("Ada\rBen\r");
  s.script.call([&] {
    // As if the move had not been written yet, with a recovery of another
    // run waiting.
    files::LetGoOfRecovery(s.directory, s.station.recoveryOnDisk);
    std::ofstream(s.recovery(), std::ios::binary) << "waiting";
    notYetOnDisk = s.station.recoveryOnFailure();
    s.station.keepGameOnDisk();
    onDisk = s.station.recoveryOnFailure();
  });
  s.script.call([] { throw EndProgram{0, "done"}; });
  s.station.run();
  EXPECT_FALSE(before.has_value()) << "nothing played";
  ASSERT_TRUE(notYetOnDisk.has_value());
  EXPECT_EQ(notYetOnDisk->name, "RECOVER1.RL");
  EXPECT_FALSE(notYetOnDisk->replace);
  EXPECT_EQ(notYetOnDisk->directory, s.directory);
  const files::SavedGameRecord record = files::EncodeSavedGame(s.station.game);
  EXPECT_EQ(notYetOnDisk->bytes, std::string(record.begin(), record.end()));
  EXPECT_EQ(notYetOnDisk->keptNote, "moves no saved file holds are kept in RECOVER1.RL ([load] it)");
  EXPECT_EQ(notYetOnDisk->lostNote,
            "moves no saved file holds are lost: RECOVER1.RL cannot be written");
  ASSERT_TRUE(onDisk.has_value());
  EXPECT_EQ(onDisk->name, "RECOVER1.RL");
  EXPECT_TRUE(onDisk->replace) << "the station's own file";
  EXPECT_EQ(ReadFile(s.recovery()), "waiting");
  EXPECT_EQ(ReadFile(s.directory / "RECOVER1.RL"), std::string(record.begin(), record.end()));
}

// Every half-move, take-back, load and new game is on disk the moment the
// command has run, before anything else: a process killed outright at any
// later point leaves the game in RECOVER.RL. The player's quit takes it
// away again, as a save does.
TEST(Endings, EveryMoveIsOnDiskAsItIsPlayed) {
  LocalRun s;
  std::vector<std::string> seen;  // RECOVER.RL after each step; "-" for none
  const auto look = [&] {
    s.script.pause(5s);  // the command's sounds run out first
    s.script.call([&] {
      seen.push_back(std::filesystem::exists(s.recovery()) ? ReadFile(s.recovery()) : "-");
    });
  };
  const auto record = [&] {
    const files::SavedGameRecord r = files::EncodeSavedGame(s.station.game);
    return std::string(r.begin(), r.end());
  };
  std::vector<std::string> expected;
  const auto expect = [&](bool onDisk) {
    s.script.call([&, onDisk] { expected.push_back(onDisk ? record() : "-"); });
  };
  look();
  expect(false);
  s.play("e2e4");
  s.script.keys("Ada\rBen\r");
  look();
  expect(true);
  s.play("e7e5");
  look();
  expect(true);
  s.play("back");
  look();
  expect(true);
  s.script.keys("[saveGAME\r");
  look();
  expect(false);
  s.play("e7e5");
  look();
  expect(true);
  s.play("over");
  s.script.extended(kLeft);  // Yes, abandon the unsaved moves of GAME
  s.script.key('\r');
  look();
  expect(false);
  s.play("d2d4");
  s.script.keys("Cleo\rDan\r");
  look();
  expect(true);
  s.script.key(kEsc);
  s.script.extended(kLeft);  // Yes, abandon it
  s.script.key('\r');
  EXPECT_EQ(s.station.run(), 0);
  EXPECT_TRUE(s.script.scriptDone());
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t step = 0; step < seen.size(); ++step) {
    EXPECT_EQ(seen[step].size(), expected[step].size()) << "step " << step;
    EXPECT_TRUE(seen[step] == expected[step]) << "step " << step;
  }
  EXPECT_FALSE(std::filesystem::exists(s.recovery())) << "the player let it go";
  EXPECT_TRUE(std::filesystem::exists(s.directory / "GAME.RL"));
}

TEST(Endings, TheTitleScreenNamesOneRecoveryOrAsManyAsFit) {
  const std::string folder = "/home/player/chess";
  struct Case {
    std::vector<std::string> waiting;
    std::string first;
  } cases[] = {
      {{"RECOVER.RL"}, "A recovered game is waiting in RECOVER.RL: [load] it as Local Player."},
      {{"RECOVER.RL", "RECOVE10.RL"}, "2 recovered games are waiting: RECOVER.RL, RECOVE10.RL"},
  };
  for (const Case& c : cases) EXPECT_EQ(RecoveryNotice(c.waiting, folder).first, c.first);
  std::vector<std::string> many;
  for (int number = 0; number < files::kMostRecoveries; ++number)
    many.push_back(files::RecoveryFileName(number));
  const auto [names, where] = RecoveryNotice(many, std::string(200, 'd'));
  EXPECT_LE(names.size(), 78u) << names;
  EXPECT_EQ(names.find("100 recovered games are waiting: RECOVER.RL, RECOVER1.RL"), 0u) << names;
  EXPECT_TRUE(names.ends_with(" more")) << names;
  EXPECT_LE(where.size(), 78u);
  EXPECT_TRUE(where.ends_with("ddd")) << where;
  EXPECT_EQ(RecoveryNotice({"RECOVER.RL"}, folder).second, "in " + folder);
}

}  // namespace
}  // namespace rookline::node
