#include <gtest/gtest.h>

#include <string>

#include "files/FilesStation.h"
#include "files/PgnExport.h"
#include "files/PgnImport.h"
#include "files/SavedGameRecord.h"
#include "game/BoardDisplay.h"
#include "game/History.h"
#include "game/MoveEntry.h"
#include "game/MoveExecution.h"
#include "support/PgnFixtures.h"
#include "support/RefereedRecord.h"

namespace rookline::files {
namespace {

using testing::PgnFixturePath;
using testing::ReadWholeFile;

PgnImport Import(std::string_view text) {
  const PgnReader reader = ReadPgnText(text);
  EXPECT_FALSE(reader.failed()) << reader.error();
  return ImportPgn(reader.game());
}

TEST(ImportPgn, PublishedGamesBecomeSavedGamesThatExportAsTheyWere) {
  for (const testing::PgnFixture& fixture : testing::kImportableGames) {
    SCOPED_TRACE(fixture.file);
    const PgnImport made = Import(ReadWholeFile(PgnFixturePath(fixture.file)));
    ASSERT_EQ(made.problem, "");
    EXPECT_EQ(game::HalfMovesBefore(made.game), fixture.halfMoves);
    // The board is where the moves lead, and the export writes them all.
    const PgnExport pgn = ExportPgn(made.game);
    EXPECT_EQ(pgn.problem, "");
    // Read back, the export makes the same record byte for byte.
    const PgnImport again = Import(pgn.text);
    ASSERT_EQ(again.problem, "");
    EXPECT_EQ(EncodeSavedGame(again.game), EncodeSavedGame(made.game));
  }
}

TEST(ImportPgn, TakesNamesAndDatesFromTheTags) {
  const PgnImport opera = Import(ReadWholeFile(PgnFixturePath("opera-1858.pgn")));
  EXPECT_EQ(opera.game.whiteName, "Morphy, Paul");
  EXPECT_EQ(opera.game.blackName, "Duke Karl of Brunswi");  // cut to 20
  EXPECT_EQ(opera.game.startDate, "");                      // 1858.??.??
  EXPECT_EQ(opera.game.lastMoveDate, "");
  EXPECT_EQ(opera.game.whiteToMove, 0);
  EXPECT_EQ(opera.game.moveNumber, 17);

  // 1956.10.17: a record's "56" would be read back as 2056.
  const PgnImport byrne = Import(ReadWholeFile(PgnFixturePath("byrne-fischer-1956.pgn")));
  EXPECT_EQ(byrne.game.startDate, "");
  EXPECT_EQ(byrne.game.lastMoveDate, "");
  EXPECT_EQ(ExportPgn(byrne.game).text.find("2056"), std::string::npos);
  EXPECT_EQ(byrne.game.whiteToMove, 1);
  EXPECT_EQ(byrne.game.moveNumber, 42);

  const PgnImport valencia = Import(ReadWholeFile(PgnFixturePath("tramoyeres-marin-1932.pgn")));
  EXPECT_EQ(valencia.game.whiteName, "Tramoyeres, Ram\xA2n");  // ó in code page 437
  EXPECT_EQ(valencia.game.blackName, "Mar\xA1n, Valent\xA1n");
}

// The record an import makes is the one the players would have made typing
// the same moves at the station, with the game's date; a date of 1956 is one
// no record holds, so the station's is left empty too.
TEST(ImportPgn, MakesTheRecordThatTypingTheMovesMakes) {
  const PgnImport made = Import(ReadWholeFile(PgnFixturePath("byrne-fischer-1956.pgn")));
  ASSERT_EQ(made.problem, "");
  test::FilesStation s;
  s.station.toolkit.dateText = "";
  game::NewGame(s.context());
  s.script.keys("Byrne, Donald\rFischer, Bobby\r");
  for (int half = 0; half < game::HalfMovesBefore(made.game); ++half) {
    const game::HalfMove* played = game::HalfMoveAt(made.game, half / 2 + 1, half % 2 == 0);
    const game::Move move = game::ParseMove(game::MoveText(*played));
    ASSERT_EQ(game::ValidateMove(s.game(), move, s.game().whiteToMove), "");
    if (game::NamesDue(s.game())) game::EnterPlayerNames(s.context());
    ASSERT_TRUE(game::ExecuteMove(s.context(), move));
  }
  EXPECT_EQ(EncodeSavedGame(s.game()), EncodeSavedGame(made.game));
}

// A refereed game as the Local plays it: each move as the rules make it (an
// en passant capture takes its pawn), exported, imported and exported again.
TEST(ImportPgn, ReadsBackWhatARefereedGameExportsEnPassantIncluded) {
  // En passant (exf6), a promotion that takes (gxh8=Q), castling on the
  // queen's side and then on the king's.
  const game::GameState record =
      testing::RefereedRecord({"E2E4", "D7D5", "E4E5", "F7F5", "E5F6", "D8D6", "F6G7", "C8D7",
                               "G7H8", "B8C6", "G1F3", "E8C8", "F1C4", "E7E6", "E1G1"});
  const PgnExport first = ExportPgn(record);
  ASSERT_EQ(first.problem, "");
  ASSERT_NE(first.text.find("3. exf6 Qd6"), std::string::npos) << first.text;
  ASSERT_NE(first.text.find("gxh8=Q"), std::string::npos) << first.text;
  ASSERT_NE(first.text.find("O-O-O"), std::string::npos) << first.text;
  const PgnImport imported = Import(first.text);
  ASSERT_EQ(imported.problem, "");
  EXPECT_EQ(EncodeSavedGame(imported.game), EncodeSavedGame(record));
  EXPECT_EQ(ExportPgn(imported.game).text, first.text);
}

TEST(ImportPgn, RefusesWhatASavedGameCannotHoldNamingTheMove) {
  struct Case {
    std::string text;
    std::string problem;
    PgnPlace place;
  } cases[] = {
      {ReadWholeFile(PgnFixturePath(testing::kUnderpromotionGame)),
       "White's move 8, gxh8=N#: the pawn becomes a knight, and in a Rookline game a pawn always "
       "becomes a queen",
       {10, 4}},
      {"[Event \"x\"]\n[FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"]\n\n1. Kd2 *",
       "the game starts from a position set up with the FEN tag; a Rookline game starts from the "
       "opening position",
       {2, 1}},
      {"[SetUp \"1\"]\n1. e4 *",
       "the game starts from a position set up with the SetUp tag; a Rookline game starts from "
       "the opening position",
       {1, 1}},
      {"1. e4 -- 2. d4 *",
       "Black's move 1, --: a null move passes the turn, and chess has no such move",
       {1, 7}},
      {"1. e4 e5\n2. Ke3 *", "White's move 2, Ke3: no White king can move to e3", {2, 4}},
      {"1. e4 e5 2. Nf3 Sc6 *",
       "Black's move 2, Sc6: that is no move in standard algebraic notation",
       {1, 17}},
  };
  for (const Case& c : cases) {
    const PgnImport made = Import(c.text);
    EXPECT_EQ(made.problem, c.problem) << c.text;
    EXPECT_EQ(made.place, c.place)
        << c.text << " gives " << made.place.line << ":" << made.place.column;
  }
}

TEST(ImportPgn, AGameLongerThanTheHistoryIsRefusedAtTheFirstMoveThatDoesNotFit) {
  std::string text;
  for (int move = 1; move <= 151; ++move)
    text += std::to_string(move) + (move % 2 ? ". Nf3 Nf6 " : ". Ng1 Ng8 ");
  const PgnImport tooLong = Import(text + "*");
  EXPECT_EQ(tooLong.problem,
            "White's move 151, Nf3: the game is longer than the 150 moves a Rookline game holds");
  EXPECT_EQ(tooLong.place.line, 1);

  // 150 moves fit: the whole history, as the players could fill it.
  const std::size_t last = text.rfind("151.");
  const PgnImport full = Import(text.substr(0, last) + "*");
  ASSERT_EQ(full.problem, "");
  EXPECT_EQ(full.game.moveNumber, 151);
  EXPECT_TRUE(game::RecordFull(full.game));
}

TEST(ImportPgn, AFenThatGivesTheOpeningPositionIsNoSetUp) {
  const PgnImport made = Import(
      "[SetUp \"1\"]\n"
      "[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\"]\n"
      "1. e4 *");
  EXPECT_EQ(made.problem, "");
  EXPECT_EQ(made.game.whiteToMove, 0);
}

TEST(ImportPgn, DatesAndNamesAsTheRecordHasThem) {
  struct DateCase {
    std::string_view pgn, record;
  } dates[] = {
      {"1991.10.17", "10/17/91"},
      {"2024.02.29", "02/29/24"},
      {"1858.??.??", ""},
      {"1932.10.??", ""},
      {"????.??.??", ""},
      {"1991.13.17", ""},
      {"1991.10.32", ""},
      {"1991-10-17", ""},
      {"91.10.17", ""},
      // Only the years a record's two digits stand for: 1956 would be 2056.
      {"1980.01.01", "01/01/80"},
      {"2079.12.31", "12/31/79"},
      {"1979.12.31", ""},
      {"2080.01.01", ""},
      {"1956.10.17", ""},
      {"1858.11.02", ""},
  };
  for (const DateCase& c : dates) {
    EXPECT_EQ(RecordDate(c.pgn), c.record) << c.pgn;
    if (!c.record.empty()) {
      EXPECT_EQ(PgnDate(c.record), c.pgn) << "read back";
    }
  }

  struct NameCase {
    std::string_view pgn, record;
  } names[] = {
      {"Morphy, Paul", "Morphy, Paul"},
      {"?", ""},
      {"  ?  ", ""},
      {"René Müller", "Ren\x82 M\x81ller"},        // UTF-8
      {"Ren\xE9 M\xFCller", "Ren\x82 M\x81ller"},  // Latin-1, PGN's own character set
      {"Nakamura, 光", "Nakamura, ?"},             // not in code page 437
      {"Ali \xF0\x9F\x98\x80", "Ali ?"},
      {"¥en ₧", "?en ?"},  // the line's colour codes
      {"Duke Karl of Brunswick and Count Isouard", "Duke Karl of Brunswi"},
      {"Ωmega αβ", "\xEAmega \xE0\xE1"},
      // What would not come back the same from an export: a lone '?' (the
      // unknown name), blanks at either end, a no-break space.
      {"☺", ""},
      {"\u00A0Ann\u00A0Lee\u00A0", "Ann Lee"},
      {"Nineteen characters then more", "Nineteen characters"},
  };
  for (const NameCase& c : names) EXPECT_EQ(RecordPlayerName(c.pgn), c.record) << c.pgn;
}

TEST(ImportPgn, ReadsTheClocksWhenEveryMoveCarriesOne) {
  const std::string tags =
      "[Event \"Blitz\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"-\"]\n[White \"A\"]\n"
      "[Black \"B\"]\n[Result \"*\"]\n";
  // As chess sites write it: spaces in the comments, an evaluation beside
  // the clock, a comment over two lines, tenths.
  const PgnImport made = Import(tags +
                                "[TimeControl \"180+2\"]\n\n"
                                "1. e4 { [%eval 0.2] [%clk 0:03:00] } 1... e5 { [%clk\n0:02:59.5] }\n"
                                "2. Nf3 {[%clk 0:02:55]} (2. Nc3 {[%clk 0:00:01]}) 2... Nc6 {[%clk 0:02:40]} *\n");
  ASSERT_EQ(made.problem, "");
  ASSERT_TRUE(made.clocks) << made.clockProblem;
  EXPECT_EQ(made.clocks->control, *game::ParseTimeControl("3+2").control);
  EXPECT_EQ(made.clocks->white, std::chrono::milliseconds{175000});
  EXPECT_EQ(made.clocks->black, std::chrono::milliseconds{160000});
  ASSERT_EQ(made.clocks->entries.size(), 4U);
  // Each move used what the clock lost, its increment counted.
  EXPECT_EQ(made.clocks->entries[0].used, std::chrono::milliseconds{2000});
  EXPECT_EQ(made.clocks->entries[1].used, std::chrono::milliseconds{2500});
  EXPECT_EQ(made.clocks->entries[2].used, std::chrono::milliseconds{7000});
  EXPECT_EQ(made.clocks->entries[3].before, std::chrono::milliseconds{179500});
  EXPECT_EQ(made.clockProblem, "");

  struct Without {
    std::string text;
    std::string_view problem;
  } cases[] = {
      {tags + "\n1. e4 {[%clk 0:03:00]} *\n", ""},
      {tags + "[TimeControl \"?\"]\n\n1. e4 *\n", "the time control \"?\" is not one Rookline's clock keeps"},
      {tags + "[TimeControl \"300\"]\n[TimeDelay \"x\"]\n\n1. e4 *\n",
       "the time control \"300\" with a delay of \"x\" is not one Rookline's clock keeps"},
      {tags + "[TimeControl \"180+2\"]\n\n1. e4 {[%clk 0:03:00]} e5 *\n", "Black's move 1 carries no clock"},
      {tags + "[TimeControl \"180+2\"]\n\n1. e4 {[%clk 9999:00:00]} *\n",
       "White's move 1 gives its clock more time than a clock holds"},
  };
  for (const Without& c : cases) {
    const PgnImport game = Import(c.text);
    EXPECT_EQ(game.problem, "") << c.text;
    EXPECT_FALSE(game.clocks) << c.text;
    EXPECT_EQ(game.clockProblem, c.problem) << c.text;
  }
  // A game with a time control and no moves has both clocks full.
  const PgnImport fresh = Import(tags + "[TimeControl \"40/5400:1800\"]\n[TimeDelay \"5\"]\n\n*\n");
  ASSERT_TRUE(fresh.clocks) << fresh.clockProblem;
  EXPECT_EQ(fresh.clocks->control, *game::ParseTimeControl("40/90+30d5").control);
  EXPECT_EQ(fresh.clocks->white, std::chrono::milliseconds{5400000});
}

}  // namespace
}  // namespace rookline::files
