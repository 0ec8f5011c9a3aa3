#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "files/FilesStation.h"
#include "files/RecordBytes.h"
#include "files/SavedGame.h"
#include "platform/system/FileServices.h"
#include "files/SavedGameRecord.h"
#include "game/BoardDisplay.h"
#include "game/MoveEntry.h"
#include "game/MoveExecution.h"
#include "game/MoveList.h"
#include "game/NewGame.h"

namespace rookline::files {
namespace {

using test::FilesStation;
using test::RecordBytes;

constexpr std::uint8_t kLeft = 0x4B;

void Play(FilesStation& s, std::initializer_list<const char*> moves) {
  for (const char* move : moves) {
    ASSERT_EQ(game::ValidateMove(s.game(), game::ParseMove(move), s.game().whiteToMove), "")
        << move;
    if (game::NamesDue(s.game())) game::EnterPlayerNames(s.context());
    ASSERT_TRUE(game::ExecuteMove(s.context(), game::ParseMove(move))) << move;
  }
}

// Knights out and back: 22 half-moves bring the game to move 12, White to move.
void PlayToMove12(FilesStation& s) {
  s.script.keys("Anna\rBoris\r");
  for (int i = 0; i < 11; ++i) {
    if (i % 2 == 0)
      Play(s, {"G1F3", "G8F6"});
    else
      Play(s, {"F3G1", "F6G8"});
  }
}

TEST(SaveGame, WritesTheRecordByteForByte) {
  FilesStation s;
  s.script.keys("Anna\rBoris\r");  // the names, asked before White's first move
  Play(s, {"E2E4", "D7D5", "E4D5", "D8D5", "G1F3", "C8G4", "F1E2", "B8C6", "E1G1", "E8C8"});
  s.sent();
  std::string dialog;
  s.snapshot(dialog);
  s.script.keys("opening\r");
  SaveGame(s.files());

  RecordBytes expected;
  expected.text(0, "03/07/91").text(9, "03/07/91").text(3169, "Anna").text(3190, "Boris");
  expected.startingPosition();
  expected.square(5, 2, 140, 1).square(6, 1, 227, 1).square(7, 1, 43, 1);  // Be2, O-O
  expected.square(5, 1, 249, 0).square(8, 1, 249, 0).square(7, 1, 43, 1);
  expected.square(4, 5, 15, 0).square(5, 4, 249, 0).square(6, 3, 63, 1);   // Qxd5, Nf3
  expected.square(4, 7, 249, 0).square(4, 8, 227, 0).square(3, 8, 43, 0);  // O-O-O
  expected.square(1, 8, 249, 0).square(2, 8, 249, 0).square(5, 8, 249, 0);
  expected.square(7, 4, 140, 0).square(3, 6, 63, 0);  // Bg4, Nc6
  expected.byte(146, 1).word(147, 6);
  expected.half(1, false, 5, 2, 5, 4, 249, 0).half(1, true, 4, 7, 4, 5, 249, 0);
  expected.half(2, false, 5, 4, 4, 5, 6, 0).half(2, true, 4, 8, 4, 5, 6, 1);  // the captures
  expected.half(3, false, 7, 1, 6, 3, 249, 0).half(3, true, 3, 8, 7, 4, 249, 0);
  expected.half(4, false, 6, 1, 5, 2, 249, 0).half(4, true, 2, 8, 3, 6, 249, 0);
  expected.half(5, false, 5, 1, 7, 1, 249, 0).half(5, true, 5, 8, 3, 8, 249, 0);  // castling

  EXPECT_EQ(s.read("OPENING.RL"), expected.str());
  EXPECT_EQ(s.listing(), std::vector<std::string>{"OPENING.RL"}) << "no temporary file is left";
  EXPECT_EQ(s.game().saveFileName, "OPENING.RL");
  EXPECT_NE(dialog.find("\n    Enter save file name : "), std::string::npos) << dialog;
  EXPECT_NE(dialog.find("Strike <ESC> to abort"), std::string::npos);
  const std::string sent = s.sent();
  EXPECT_NE(sent.find("Local Node is now saving this game..."), std::string::npos);
  EXPECT_NE(sent.find("This game has been saved."), std::string::npos);
  EXPECT_TRUE(s.says("This game has been saved."));
}

TEST(SaveGame, AGameAtMove12ReloadsIdentically) {
  FilesStation s;
  PlayToMove12(s);
  ASSERT_EQ(s.game().moveNumber, 12);
  s.game().lastMoveDate = "03/09/91";
  const game::GameState saved = s.game();
  s.script.keys("Game1\r");
  SaveGame(s.files());
  ASSERT_EQ(s.game().saveFileName, "GAME1.RL");

  game::NewGame(s.context());
  s.game().whiteName = "Someone";
  s.game().saveFileName = "OTHER.RL";
  s.sent();
  s.script.key(13);  // the picker's only entry
  LoadGame(s.files());
  const game::GameState& loaded = s.game();
  EXPECT_EQ(loaded.moveNumber, 12);
  EXPECT_EQ(loaded.whiteToMove, 1);
  EXPECT_EQ(loaded.board, saved.board);
  EXPECT_EQ(loaded.history, saved.history);
  EXPECT_EQ(loaded.startDate, saved.startDate);
  EXPECT_EQ(loaded.lastMoveDate, "03/09/91");
  EXPECT_EQ(loaded.whiteName, "Anna");
  EXPECT_EQ(loaded.blackName, "Boris");
  EXPECT_EQ(loaded.saveFileName, "GAME1.RL");
  const std::string sent = s.sent();
  EXPECT_NE(sent.find("The Local Node is loading a previously saved game."), std::string::npos);
  EXPECT_NE(sent.find("GAME1"), std::string::npos) << "the redraw names the save file";
}

TEST(SaveGame, TheNameTyped) {
  struct Case {
    const char* previous;  // the save-file name before; its base is offered
    const char* typed;     // typed over the offered name from its first position
    const char* file;      // empty: refused, nothing written
    const char* says;      // the message box when refused
  } cases[] = {
      {"", "game.txt", "GAME.RL", ""},
      {"", "Game1", "GAME1.RL", ""},
      {"", "k-9_$(1)", "K-9_$(1).RL", ""},
      // The name offered is replaced by the first character typed.
      {"OLDNAME.RL", "NEW", "NEW.RL", ""},
      // A name that is not an 8+3 name could never be listed by LOAD again.
      {"", "a.b.c", "", "a file name cannot hold '.'"},
      {"PREV.RL", "a/b", "", "a file name cannot hold '/'"},
      {"", "..\\x", "", "a file name cannot hold '.'"},
      {"", "my game", "", "a file name cannot hold a blank"},
      {"", "k*", "", "a file name cannot hold '*'"},
      {"", "\x7Fx", "", "a file name cannot hold the character 0x7F"},
      {"", "\x82t\x82", "", "a file name cannot hold the character 0x82"},
      {"", ".rl", "", "no file name was given"},
      {"", "", "", "no file name was given"},
  };
  for (const Case& c : cases) {
    FilesStation s;
    s.game().saveFileName = c.previous;
    std::string box;
    s.script.keys(c.typed);
    s.script.key(13);
    const bool refused = *c.file == '\0';
    if (refused) {
      s.snapshot(box);
      s.script.key(' ');  // dismisses the message box
    }
    SaveGame(s.files());
    const std::string sent = s.sent();
    if (!refused) {
      EXPECT_EQ(s.listing(), std::vector<std::string>{c.file}) << c.typed;
      EXPECT_EQ(s.game().saveFileName, c.file);
      EXPECT_EQ(s.read(c.file).size(), kSavedGameSize);
    } else {
      EXPECT_EQ(s.listing(), std::vector<std::string>{}) << c.typed;
      EXPECT_NE(box.find(c.says), std::string::npos) << c.typed << "\n" << box;
      EXPECT_EQ(s.game().saveFileName, c.previous) << c.typed << ": the game keeps its file";
      EXPECT_NE(sent.find("Saving of this game was aborted.\r\x9D"), std::string::npos) << c.typed;
      EXPECT_EQ(sent.find("This game has been saved."), std::string::npos);
    }
  }
}

// The board shown is drawn again after a save, so its status panel names
// the file at once, on both stations; a move list shown stays.
TEST(SaveGame, TheStatusPanelNamesTheFileRightAfterASave) {
  for (const bool boardShown : {true, false}) {
    FilesStation s;
    s.game().saveFileName = "FLIPTEST.RL";
    game::DrawBoard(s.context());
    s.station.boardShown = boardShown;
    s.sent();
    s.script.keys("scholar\r");
    SaveGame(s.files());
    EXPECT_EQ(s.listing(), std::vector<std::string>{"SCHOLAR.RL"});
    const std::string sent = s.sent();
    const std::string board = s.screenText();
    EXPECT_EQ(board.find("Save File Name : SCHOLAR") != std::string::npos, boardShown) << board;
    EXPECT_EQ(sent.find("SCHOLAR") != std::string::npos, boardShown) << "the redraw is sent";
    EXPECT_TRUE(s.says("This game has been saved."));
  }
}

TEST(SaveGame, EscapeTellsBothStationsAndKeepsTheGamesName) {
  FilesStation s;
  s.game().saveFileName = "OPERA.RL";
  const auto before = s.video.bytes();
  s.script.keys("abc\x1b");
  SaveGame(s.files());
  EXPECT_EQ(s.game().saveFileName, "OPERA.RL") << "the name the game had";
  EXPECT_EQ(s.listing(), std::vector<std::string>{});
  const std::string sent = s.sent();
  EXPECT_NE(sent.find("Saving of this game was aborted.\r\x9D"), std::string::npos);
  EXPECT_TRUE(s.says("Saving of this game was aborted.")) << "under the announcement here too";
  EXPECT_TRUE(std::equal(before.begin() + 8 * 160, before.end(), s.video.bytes().begin() + 8 * 160))
      << "the dialog is gone";
}

TEST(SaveGame, SavingAgainOffersTheNameAndAsksBeforeOverwriting) {
  for (const bool overwrite : {true, false}) {
    FilesStation s;
    s.script.keys("first\r");
    SaveGame(s.files());
    s.write("FIRST.RL", "old bytes");
    std::string question;
    s.snapshot(question);
    s.script.key(13);                          // the offered name FIRST
    if (!overwrite) s.script.extended(kLeft);  // from Yes to No
    s.script.key(13);
    s.sent();
    SaveGame(s.files());
    EXPECT_NE(question.find("\n    Enter save file name : FIRST"), std::string::npos) << question;
    const std::string sent = s.sent();
    if (overwrite) {
      EXPECT_EQ(s.read("FIRST.RL").size(), kSavedGameSize);
      EXPECT_NE(sent.find("This game has been saved."), std::string::npos);
    } else {
      EXPECT_EQ(s.read("FIRST.RL"), "old bytes");
      EXPECT_NE(sent.find("Saving of this game was aborted because it already exists.\r\x9D"),
                std::string::npos);
    }
  }
}

TEST(SaveGame, OverwriteQuestionHasYesPreselected) {
  FilesStation s;
  s.write("TWICE.RL", "x");
  std::string question;
  s.script.keys("twice\r");
  s.script.pause(std::chrono::seconds(5));  // the question's double beep
  s.script.call([&] { question = s.rowText(10) + "|" + std::to_string(s.attr(33, 11)); });
  s.script.key(13);
  SaveGame(s.files());
  EXPECT_NE(question.find("File already exists.  Overwrite ? "), std::string::npos) << question;
  EXPECT_NE(question.find("|112"), std::string::npos) << "Yes in black on light grey";
  EXPECT_EQ(s.read("TWICE.RL").size(), kSavedGameSize);
}

TEST(SaveGame, AFileThatCannotBeWrittenIsReportedAndLeftAlone) {
  FilesStation s;
  std::filesystem::create_directory(s.directory / "BUSY.RL");
  std::string box;
  s.script.keys("busy\r");
  s.snapshot(box);
  s.script.key(' ');
  SaveGame(s.files());
  EXPECT_NE(box.find("Saving of this game aborted : Error in writing save file."),
            std::string::npos)
      << box;
  EXPECT_TRUE(std::filesystem::is_directory(s.directory / "BUSY.RL"));
  EXPECT_EQ(s.listing(), std::vector<std::string>{"BUSY.RL"}) << "no temporary file is left";
  const std::string sent = s.sent();
  EXPECT_NE(sent.find("Aborted.\r\x9D"), std::string::npos);
  EXPECT_EQ(sent.find("This game has been saved."), std::string::npos);
}

// A record of the given size holding a game at move 9, Black to move.
std::string SavedGameOfSize(std::size_t size) {
  RecordBytes record;
  record.startingPosition().text(0, "01/02/90").byte(146, 0).word(147, 9).text(3169, "Old");
  std::string bytes = record.str();
  bytes.resize(size, 'x');
  return bytes;
}

// "Moves that no saved file holds": the game has begun (a half-move played
// or the turn passed) and is not the game the last save wrote or the last
// load read.
TEST(UnsavedMoves, ABegunGameDifferentFromTheLastSaveOrLoad) {
  FilesStation s;
  game::GameState& game = s.game();
  const auto unsaved = [&] { return HoldsUnsavedMoves(game, s.station.keptGame); };
  EXPECT_FALSE(unsaved()) << "a new game has nothing to lose";
  game.whiteToMove = 0;
  EXPECT_TRUE(unsaved()) << "the turn passed (FLIP)";
  game.whiteToMove = 1;
  game.history[1].white = {5, 2, 5, 4, {game::EmptyGlyph, 0}};
  EXPECT_TRUE(unsaved()) << "a half-move played";
  game.history[1].white = {};
  EXPECT_FALSE(unsaved()) << "taken back to the start";

  PlayToMove12(s);
  EXPECT_TRUE(unsaved());
  s.script.keys("Game1\r");
  SaveGame(s.files());
  EXPECT_FALSE(unsaved()) << "saved";
  game.whiteToMove = 0;
  EXPECT_TRUE(unsaved()) << "changed since the save";
  game.whiteToMove = 1;
  EXPECT_FALSE(unsaved()) << "back to what the file holds";

  game::NewGame(s.context());
  EXPECT_FALSE(unsaved()) << "a new game, whatever was saved before";
  s.script.key(13);  // the picker's only entry
  LoadGame(s.files());
  ASSERT_EQ(game.moveNumber, 12);
  EXPECT_FALSE(unsaved()) << "loaded";
  s.station.keptGame.reset();
  EXPECT_TRUE(unsaved()) << "nothing kept: a begun game is unsaved";
}

TEST(UnsavedMoves, RecoveryNamesAreEightPlusThreeNamesTheLoadPickerLists) {
  const struct {
    int number;
    const char* name;
  } cases[] = {{0, "RECOVER.RL"},   {1, "RECOVER1.RL"},  {9, "RECOVER9.RL"},
               {10, "RECOVE10.RL"}, {99, "RECOVE99.RL"}, {100, ""}, {-1, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(RecoveryFileName(c.number), c.name) << c.number;
    if (*c.name != '\0') {
      EXPECT_TRUE(platform::IsDosName(c.name)) << c.name;
      EXPECT_TRUE(IsRecoveryFileName(c.name)) << c.name;
    }
  }
  EXPECT_TRUE(IsRecoveryFileName("recove10.rl"));
  for (const char* other : {"RECOVER0.RL", "RECOVE100.RL", "RECOVER", "GAME.RL", "RECOVER1.RLX"})
    EXPECT_FALSE(IsRecoveryFileName(other)) << other;
}

// A recovery is a saved game written in one step, and never over another
// recovery nobody has loaded: each goes under the next free name.
TEST(UnsavedMoves, ARecoveryNeverReplacesOneWaiting) {
  FilesStation s;
  PlayToMove12(s);
  s.write("RECOVER.RL", "an older one");
  const SavedGameRecord record = EncodeSavedGame(s.game());
  const std::string bytes(record.begin(), record.end());
  std::error_code error;
  EXPECT_EQ(KeepForRecovery(s.directory, s.game(), s.station.keptGame, error), "RECOVER1.RL")
      << error.message();
  EXPECT_EQ(KeepForRecovery(s.directory, s.game(), s.station.keptGame, error), "RECOVER2.RL")
      << error.message();
  EXPECT_EQ(s.read("RECOVER.RL"), "an older one");
  EXPECT_EQ(s.read("RECOVER1.RL"), bytes);
  EXPECT_EQ(s.read("RECOVER2.RL"), bytes);
  EXPECT_EQ(s.listing(), (std::vector<std::string>{"RECOVER.RL", "RECOVER1.RL", "RECOVER2.RL"}))
      << "no temporary file is left";
  EXPECT_EQ(WaitingRecoveries(s.directory),
            (std::vector<std::string>{"RECOVER.RL", "RECOVER1.RL", "RECOVER2.RL"}));

  // With every name taken, nothing is replaced and the caller is told.
  for (int number = 3; number < kMostRecoveries; ++number) s.write(RecoveryFileName(number), "x");
  EXPECT_EQ(KeepForRecovery(s.directory, s.game(), s.station.keptGame, error), "");
  EXPECT_EQ(error, std::errc::file_exists);
  EXPECT_EQ(s.read("RECOVER.RL"), "an older one");
  EXPECT_EQ(WaitingRecoveries(s.directory).size(), std::size_t(kMostRecoveries));

  std::filesystem::remove_all(s.directory);
  EXPECT_EQ(KeepForRecovery(s.directory, s.game(), s.station.keptGame, error), "");
  EXPECT_TRUE(error);
}

// The game with unsaved moves is on disk as it is played: each change is
// written whole to the recovery file this run made for it, which goes once
// nothing is left to lose (saved, taken back to the save, abandoned); a
// recovery waiting from an earlier run is never touched.
TEST(GameOnDisk, FollowsTheGameAndGoesWhenNothingIsLeftToLose) {
  FilesStation s;
  s.write("RECOVER.RL", "an older one");
  RecoveryOnDisk onDisk;
  const auto keep = [&] {
    std::string name;
    std::error_code error;
    EXPECT_TRUE(KeepOnDisk(s.directory, s.game(), s.station.keptGame, onDisk, name, error))
        << error.message();
    return name;
  };
  const auto bytes = [&] {
    const SavedGameRecord record = EncodeSavedGame(s.game());
    return std::string(record.begin(), record.end());
  };
  EXPECT_EQ(keep(), "") << "a new game has nothing to lose";
  EXPECT_EQ(s.listing(), (std::vector<std::string>{"RECOVER.RL"}));

  s.script.keys("Anna\rBoris\r");
  Play(s, {"E2E4"});
  EXPECT_EQ(keep(), "RECOVER1.RL");
  EXPECT_EQ(s.read("RECOVER1.RL"), bytes());
  Play(s, {"E7E5"});
  EXPECT_EQ(keep(), "RECOVER1.RL") << "the same file, replaced";
  EXPECT_EQ(s.read("RECOVER1.RL"), bytes());
  EXPECT_EQ(s.listing(), (std::vector<std::string>{"RECOVER.RL", "RECOVER1.RL"}))
      << "no temporary file is left";

  s.script.keys("Opera\r");
  SaveGame(s.files());
  EXPECT_EQ(keep(), "");
  EXPECT_EQ(s.listing(), (std::vector<std::string>{"OPERA.RL", "RECOVER.RL"}))
      << "saved: the recovery goes";
  Play(s, {"G1F3"});
  EXPECT_EQ(keep(), "RECOVER1.RL") << "the unsaved moves of OPERA";
  EXPECT_EQ(s.read("RECOVER1.RL"), bytes());
  game::TakeBack(s.context());  // back to the saved game
  ASSERT_FALSE(HoldsUnsavedMoves(s.game(), s.station.keptGame));
  EXPECT_EQ(keep(), "");
  EXPECT_FALSE(std::filesystem::exists(s.directory / "RECOVER1.RL"));

  Play(s, {"G1F3"});
  EXPECT_EQ(keep(), "RECOVER1.RL");
  LetGoOfRecovery(s.directory, onDisk);  // the player quits
  EXPECT_EQ(s.listing(), (std::vector<std::string>{"OPERA.RL", "RECOVER.RL"}));
  EXPECT_EQ(s.read("RECOVER.RL"), "an older one");
  EXPECT_EQ(onDisk.name, "");
}

// A game loaded from a recovery file is kept in it as it goes on; when the
// game lets it go (a player's quit, a take-back to what was loaded, a save
// elsewhere), the file gets back what it held when loaded.
TEST(GameOnDisk, ARecoveryLoadedIsKeptInItAndGetsItsGameBack) {
  FilesStation s;
  PlayToMove12(s);
  std::error_code error;
  ASSERT_EQ(KeepForRecovery(s.directory, s.game(), s.station.keptGame, error), "RECOVER.RL");
  const std::string loaded = s.read("RECOVER.RL");
  game::NewGame(s.context());
  s.script.key(13);  // the picker's only entry
  ASSERT_TRUE(LoadGame(s.files()));
  RecoveryOnDisk onDisk;
  std::string name;
  ASSERT_TRUE(KeepOnDisk(s.directory, s.game(), s.station.keptGame, onDisk, name, error));
  EXPECT_EQ(name, "") << "nothing to lose yet";
  Play(s, {"F3G1"});
  ASSERT_TRUE(KeepOnDisk(s.directory, s.game(), s.station.keptGame, onDisk, name, error));
  EXPECT_EQ(name, "RECOVER.RL");
  const SavedGameRecord record = EncodeSavedGame(s.game());
  EXPECT_EQ(s.read("RECOVER.RL"), std::string(record.begin(), record.end()));
  EXPECT_EQ(s.listing(), (std::vector<std::string>{"RECOVER.RL"}));
  LetGoOfRecovery(s.directory, onDisk);
  EXPECT_EQ(s.read("RECOVER.RL"), loaded) << "as it was loaded";

  // A recovery this run made, then saved to under its own name, is the
  // player's saved game: it stays.
  game::NewGame(s.context());  // as [over] does
  s.game().forgetSaveFile();
  RecoveryOnDisk fresh;
  s.script.keys("Cleo\rDan\r");
  Play(s, {"E2E4"});
  ASSERT_TRUE(KeepOnDisk(s.directory, s.game(), s.station.keptGame, fresh, name, error));
  ASSERT_EQ(name, "RECOVER1.RL");
  s.script.keys("recover1\r");
  s.script.key(13);  // Yes, overwrite
  SaveGame(s.files());
  ASSERT_EQ(s.game().saveFileName, "RECOVER1.RL");
  ASSERT_TRUE(KeepOnDisk(s.directory, s.game(), s.station.keptGame, fresh, name, error));
  LetGoOfRecovery(s.directory, fresh);
  const SavedGameRecord saved = EncodeSavedGame(s.game());
  EXPECT_EQ(s.read("RECOVER1.RL"), std::string(saved.begin(), saved.end()));
}

// Stations in one folder claiming recovery names at the same moment: each
// game lands in a file of its own and the name given back is the file that
// holds it (a name taken between the look and the write is passed over).
TEST(GameOnDisk, StationsClaimingAtOnceEachGetAFileOfTheirOwn) {
  constexpr int kStations = 12;
  for (int round = 0; round < 10; ++round) {
    FilesStation s;
    std::vector<SavedGameRecord> records(kStations);
    std::vector<std::string> names(kStations);
    std::vector<std::error_code> errors(kStations);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kStations; ++i) {
      records[std::size_t(i)] = EncodeSavedGame(s.game());
      records[std::size_t(i)][3169] = 1;  // White's name: one letter, each its own
      records[std::size_t(i)][3170] = std::uint8_t('A' + i);
      threads.emplace_back([&, i] {
        ++ready;
        while (ready < kStations) std::this_thread::yield();
        std::string name;
        if (ClaimRecoveryFile(s.directory, records[std::size_t(i)], name, errors[std::size_t(i)]))
          names[std::size_t(i)] = name;
      });
    }
    for (std::thread& thread : threads) thread.join();
    std::set<std::string> distinct;
    for (int i = 0; i < kStations; ++i) {
      const auto& record = records[std::size_t(i)];
      ASSERT_NE(names[std::size_t(i)], "") << "station " << i << ": " << errors[std::size_t(i)].message();
      EXPECT_EQ(s.read(names[std::size_t(i)]), std::string(record.begin(), record.end()))
          << names[std::size_t(i)];
      distinct.insert(names[std::size_t(i)]);
    }
    EXPECT_EQ(distinct.size(), std::size_t(kStations));
    EXPECT_EQ(s.listing().size(), std::size_t(kStations)) << "no temporary file is left";
  }
}

// A game loaded from a recovery file goes back into it: that file has been
// looked at, and it holds the same game with fewer moves.
TEST(UnsavedMoves, AGameLoadedFromARecoveryIsKeptInItAgain) {
  FilesStation s;
  PlayToMove12(s);
  std::error_code error;
  ASSERT_EQ(KeepForRecovery(s.directory, s.game(), s.station.keptGame, error), "RECOVER.RL");
  ASSERT_EQ(s.files().kept, std::nullopt);
  game::NewGame(s.context());
  s.script.key(13);  // the picker's only entry
  LoadGame(s.files());
  s.write("RECOVER1.RL", "another one");
  ASSERT_EQ(s.game().saveFileName, "RECOVER.RL");
  ASSERT_EQ(s.game().moveNumber, 12);
  Play(s, {"F3G1"});
  bool replace = false;
  EXPECT_EQ(RecoveryFileFor(s.directory, s.game(), s.station.keptGame, replace), "RECOVER.RL");
  EXPECT_TRUE(replace);
  EXPECT_EQ(KeepForRecovery(s.directory, s.game(), s.station.keptGame, error), "RECOVER.RL")
      << error.message();
  const SavedGameRecord record = EncodeSavedGame(s.game());
  EXPECT_EQ(s.read("RECOVER.RL"), std::string(record.begin(), record.end()));
  EXPECT_EQ(s.read("RECOVER1.RL"), "another one");
}

TEST(LoadGame, FileSizes) {
  struct Case {
    std::size_t size;
    bool loads;
  } cases[] = {{3210, false}, {3211, true}, {4000, true}, {0, false}};
  for (const Case& c : cases) {
    FilesStation s;
    s.game().whiteName = "Current";
    s.write("SIZED.RL", SavedGameOfSize(c.size));
    std::string box;
    s.script.key(13);  // pick SIZED.RL
    if (!c.loads) {
      s.snapshot(box);
      s.script.key(' ');
    }
    LoadGame(s.files());
    const std::string sent = s.sent();
    if (c.loads) {
      EXPECT_EQ(s.game().moveNumber, 9) << c.size;
      EXPECT_EQ(s.game().whiteToMove, 0);
      EXPECT_EQ(s.game().whiteName, "Old");
      EXPECT_EQ(s.game().startDate, "01/02/90");
    } else {
      EXPECT_EQ(s.game().whiteName, "Current") << c.size;
      EXPECT_EQ(s.game().moveNumber, 1);
      EXPECT_NE(box.find("Error loading that saved game."), std::string::npos) << box;
      EXPECT_NE(sent.find("Loading of new game was aborted due to a disk read error."),
                std::string::npos);
    }
    EXPECT_EQ(s.game().saveFileName, "SIZED.RL") << "the picker's choice, loaded or not";
  }
}

TEST(LoadGame, ARecordTheGameCannotHoldIsRefused) {
  // The checks themselves are tabled with the record; here, that the load
  // takes the read-error path and keeps the game.
  for (const std::size_t at : {146u, 147u, 3169u, 149u + 20u * 3u}) {
    FilesStation s;
    s.script.keys("Anna\rBoris\r");
    Play(s, {"E2E4"});
    std::string bytes = SavedGameOfSize(3211);
    bytes[at] = char(0x99);
    s.write("BAD.RL", bytes);
    const game::GameState before = s.game();
    std::string box;
    s.script.extended(kLeft);  // Yes, abandon this game
    s.script.key(13);
    s.script.key(13);  // pick BAD.RL
    s.snapshot(box);
    s.script.key(' ');
    LoadGame(s.files());
    EXPECT_NE(box.find("Error loading that saved game."), std::string::npos) << at << box;
    EXPECT_EQ(EncodeSavedGame(s.game()), EncodeSavedGame(before)) << at;
    EXPECT_NE(s.sent().find("Loading of new game was aborted due to a disk read error."),
              std::string::npos);
  }
}

TEST(LoadGame, AbandonQuestionOnlyOnceTheGameHasBegun) {
  FilesStation s;
  s.write("SAVED.RL", SavedGameOfSize(3211));
  s.game().saveFileName = "KEPT.RL";
  s.script.keys("Anna\rBoris\r");
  Play(s, {"E2E4"});
  std::string question;
  s.snapshot(question);
  s.script.key(13);  // No, the preselected answer
  LoadGame(s.files());
  // KEPT.RL does not hold the move just played.
  EXPECT_NE(question.find("Abandon the unsaved moves of saved game KEPT ?"), std::string::npos)
      << question;
  EXPECT_EQ(s.game().moveNumber, 1);
  EXPECT_EQ(s.game().whiteToMove, 0) << "the game goes on";
  EXPECT_EQ(s.game().saveFileName, "") << "emptied first, not put back";
  EXPECT_NE(s.sent().find("Loading of a new game was aborted by the local node."),
            std::string::npos);
  EXPECT_TRUE(s.says("Loading of a new game was aborted by the local node."));
}

TEST(LoadGame, PickerEscapeAndTheMissingCases) {
  {
    FilesStation s;
    s.write("SAVED.RL", SavedGameOfSize(3211));
    s.script.key(27);
    LoadGame(s.files());
    EXPECT_EQ(s.game().saveFileName, "");
    const std::string sent = s.sent();
    EXPECT_EQ(sent.substr(sent.size() - 1), "\x9D") << "the colour goes back, nothing more";
    EXPECT_EQ(sent.find("aborted"), std::string::npos);
  }
  {
    // A subdirectory is listed like a file, but cannot be opened as one.
    FilesStation s;
    std::filesystem::create_directory(s.directory / "FOLDER.RL");
    std::string box;
    s.script.key(13);
    s.snapshot(box);
    s.script.key(' ');
    LoadGame(s.files());
    EXPECT_NE(box.find("File does not exist."), std::string::npos) << box;
    EXPECT_NE(s.sent().find("Loading of a new game was aborted because it does not exist."),
              std::string::npos);
  }
}

TEST(FileExists, OnlyFilesThatOpenForReadingAndWriting) {
  FilesStation s;
  s.write("HERE.RL", "x");
  std::filesystem::create_directory(s.directory / "DIR.RL");
  EXPECT_TRUE(FileExists(s.directory, "HERE.RL"));
  EXPECT_FALSE(FileExists(s.directory, "GONE.RL"));
  EXPECT_FALSE(FileExists(s.directory, "DIR.RL"));
  EXPECT_FALSE(FileExists(s.directory, "../" + s.directory.filename().string() + "/HERE.RL"));
  EXPECT_FALSE(FileExists(s.directory, ""));
}

}  // namespace
}  // namespace rookline::files
