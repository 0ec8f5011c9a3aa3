/*
 * Plays games into a station's record and compares the PGN exported from it, text and reported
 * problem alike. Moves are typed through the game's own entry code, which checks little more than
 * who owns the piece, so a record can hold play that chess forbids. The export has to replay the
 * moves, stop at the first one it cannot write and say why in both a comment and the problem.
 * Later tests run a chess clock beside the moves, check the times in the export, and read one
 * export back through the importer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "files/FilesStation.h"
#include "files/PgnExport.h"
#include "files/PgnImport.h"
#include "node/PgnJudge.h"
#include "support/FakeClock.h"
#include "support/ScratchDirectory.h"
#include "game/MoveEntry.h"
#include "game/MoveExecution.h"
#include "game/MoveList.h"
#include "game/NewGame.h"
#include "game/Referee.h"
#include "support/RefereedRecord.h"

namespace rookline::files {
namespace {

using test::FilesStation;

// A station whose players type moves as the game takes them: ownership
// checked, castling and promotion done the game's way.
struct Players : FilesStation {
  // The keys wait in the script until type() finds the names due and asks for them. A test that
  // types no move leaves them unused.
  Players() { script.keys("Ann\rBob\r"); }  // the names, asked before White's first move
  void type(std::initializer_list<const char*> moves) {
    for (const char* text : moves) {
      const game::Move move = game::ParseMove(text);
      // A failed ASSERT leaves only this function, not the test that called it, so the caller goes
      // on with the moves typed so far.
      ASSERT_EQ(game::ValidateMove(game(), move, game().whiteToMove), "") << text;
      if (game::NamesDue(game())) game::EnterPlayerNames(context());
      ASSERT_TRUE(game::ExecuteMove(context(), move)) << text;
    }
  }
  // whiteToMove holds 1 or 0, so this hands the turn over without adding a move to the record.
  void flip() { game().whiteToMove = std::uint8_t(1 - game().whiteToMove); }
  PgnExport pgn() const { return ExportPgn(station.game); }
};

// The export of a game typed move by move.
PgnExport Played(const std::vector<const char*>& moves) {
  // Each case gets a station of its own, so no moves or names carry over from one to the next.
  Players s;
  for (const char* move : moves) s.type({move});
  return s.pgn();
}

// The movetext: what follows the blank line after the tags.
std::string MoveText(const std::string& pgn) {
  // The first blank line ends the tags. Without one the result is empty, and the comparison with
  // the expected moves fails.
  const std::size_t blank = pgn.find("\n\n");
  return blank == std::string::npos ? std::string() : pgn.substr(blank + 2);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ExportPgn, WritesTheSevenTagsTheMovesAndTheResult) {
  Players s;
  // Castling is typed as the king's move alone: E1G1 comes out as O-O.
  s.type({"E2E4", "E7E5", "G1F3", "B8C6", "F1C4", "G8F6", "E1G1", "F8C5", "D2D4", "C5D4"});
  const PgnExport pgn = s.pgn();
  EXPECT_EQ(pgn.text,
            "[Event \"Rookline game\"]\n"
            "[Site \"?\"]\n"
            "[Date \"1991.03.07\"]\n"
            "[Round \"-\"]\n"
            "[White \"Ann\"]\n"
            "[Black \"Bob\"]\n"
            "[Result \"*\"]\n"
            "\n"
            "1. e4 e5 2. Nf3 Nc6 3. Bc4 Nf6 4. O-O Bc5 5. d4 Bxd4 *\n"
            "\n");
  EXPECT_EQ(pgn.problem, "");
}

TEST(ExportPgn, MarksChecksMatesCapturesPromotionsAndTheirResults) {
  struct Case {
    std::string_view label;
    std::vector<const char*> moves;
    std::string movetext;
  } cases[] = {
      {"a mate by White: 1-0",
       {"E2E4", "E7E5", "D1H5", "B8C6", "F1C4", "G8F6", "H5F7"},
       "1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n"},
      {"a mate by Black: 0-1", {"F2F3", "E7E5", "G2G4", "D8H4"}, "1. f3 e5 2. g4 Qh4# 0-1\n"},
      {"a promotion, always to a queen, with check",
       {"H2H4", "G7G5", "H4G5", "H7H6", "G5H6", "F8G7", "H6G7", "G8F6", "G7H8"},
       "1. h4 g5 2. hxg5 h6 3. gxh6 Bg7 4. hxg7 Nf6 5. gxh8=Q+ *\n"},
      {"the origin named where two pieces could go",
       {"G1F3", "G8F6", "B1C3", "B8C6", "C3E4", "F6E4", "F3G5", "E4G5", "D2D3", "C6E5", "F2F4",
        "E5F3"},
       "1. Nf3 Nf6 2. Nc3 Nc6 3. Ne4 Nxe4 4. Ng5 Nxg5 5. d3 Ne5 6. f4 Nef3+ *\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const PgnExport pgn = Played(c.moves);
    EXPECT_EQ(MoveText(pgn.text), c.movetext + "\n");
    EXPECT_EQ(pgn.problem, "");
  }
}

TEST(ExportPgn, AStalemateIsADraw) {
  // Sam Loyd's stalemate in ten moves.
  const PgnExport pgn =
      Played({"E2E3", "A7A5", "D1H5", "A8A6", "H5A5", "H7H5", "H2H4", "A6H6", "A5C7", "F7F6",
              "C7D7", "E8F7", "D7B7", "D8D3", "B7B8", "D3H7", "B8C8", "F7G6", "C8E6"});
  EXPECT_NE(pgn.text.find("[Result \"1/2-1/2\"]"), std::string::npos);
  EXPECT_TRUE(MoveText(pgn.text).ends_with("10. Qe6 1/2-1/2\n\n")) << pgn.text;
}

// A move the game accepted (it checks only ownership) that chess forbids:
// the PGN ends before it, with a comment, and the problem says the same.
TEST(ExportPgn, StopsBeforeTheFirstMoveThatChessForbids) {
  // The cases run from plain movement through castling to en passant and mate. In the texts the
  // moves before the fault stay written, and the result is an asterisk unless a mate came first.
  struct Case {
    std::string_view label;
    std::vector<const char*> moves;
    std::string movetext;
  } cases[] = {
      {"a knight that cannot move so",
       {"E2E4", "E7E5", "G1G3", "D7D6"},
       "1. e4 e5 {White's move 2, G1G3, cannot be written: a knight does not move from\n"
       "g1 to g3.} *\n"},
      {"a piece jumping",
       {"D1D8"},
       "{White's move 1, D1D8, cannot be written: the queen's way from d1 to d8 is\n"
       "blocked on d2.} *\n"},
      {"a king left in check",
       {"E2E4", "D7D5", "F1B5", "E8D7"},
       "1. e4 d5 2. Bb5+ {Black's move 2, E8D7, cannot be written: it leaves Black's\n"
       "king in check.} *\n"},
      {"castling through a piece (the game overwrites it)",
       {"E2E4", "E7E5", "G1F3", "B8C6", "E1G1"},
       "1. e4 e5 2. Nf3 Nc6 {White's move 3, E1G1, cannot be written: castling needs f1\n"
       "and g1 empty, and f1 is not.} *\n"},
      {"castling out of check",
       {"E2E4", "E7E5", "G1F3", "D8H4", "F1C4", "H4F2", "E1G1"},
       "1. e4 e5 2. Nf3 Qh4 3. Bc4 Qxf2+ {White's move 4, E1G1, cannot be written: a\n"
       "king in check cannot castle.} *\n"},
      {"castling through an attacked square",
       {"E2E4", "B7B6", "G1F3", "C8A6", "G2G3", "E7E6", "F1H3", "D7D6", "E1G1"},
       "1. e4 b6 2. Nf3 Ba6 3. g3 e6 4. Bh3 d6 {White's move 5, E1G1, cannot be\n"
       "written: the king would pass through f1, which Black attacks.} *\n"},
      {"castling after the king has moved",
       {"E2E4", "E7E5", "G1F3", "B8C6", "F1C4", "G8F6", "E1E2", "F8C5", "E2E1", "D7D6", "E1G1"},
       "1. e4 e5 2. Nf3 Nc6 3. Bc4 Nf6 4. Ke2 Bc5 5. Ke1 d6 {White's move 6, E1G1,\n"
       "cannot be written: White may no longer castle on the king's side: its king or\n"
       "that rook has moved.} *\n"},
      {"an en passant capture that leaves the pawn standing",
       {"E2E4", "A7A6", "E4E5", "D7D5", "E5D6"},
       "1. e4 a6 2. e5 d5 {White's move 3, E5D6, cannot be written: it takes en\n"
       "passant, and the pawn taken was left standing on d5.} *\n"},
      {"a move after mate: the mate stands",
       {"F2F3", "E7E5", "G2G4", "D8H4", "A2A3"},
       "1. f3 e5 2. g4 Qh4# {White's move 3, A2A3, cannot be written: it leaves White's\n"
       "king in check.} 0-1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const PgnExport pgn = Played(c.moves);
    EXPECT_EQ(MoveText(pgn.text), c.movetext + "\n");
    // The comment's words, as the problem reported on its own.
    const std::size_t open = c.movetext.find('{'), close = c.movetext.find('}');
    std::string comment = c.movetext.substr(open + 1, close - open - 1);
    // The movetext breaks lines where a blank would stand; the problem is a single line. Turning
    // the breaks back into blanks makes the two comparable.
    std::replace(comment.begin(), comment.end(), '\n', ' ');
    EXPECT_EQ(pgn.problem, comment);
  }
}

TEST(ExportPgn, AnEnPassantCaptureTheRefereeCarriedOutExportsAsSuch) {
  // Played as the Local plays it with the referee on: the referee allows the
  // move as the rules make it, the record carries it out (taking the pawn off).
  const game::GameState record =
      testing::RefereedRecord({"E2E4", "A7A6", "E4E5", "D7D5", "E5D6", "C7D6"});
  const PgnExport pgn = ExportPgn(record);
  EXPECT_EQ(MoveText(pgn.text), "1. e4 a6 2. e5 d5 3. exd6 cxd6 *\n\n");
  EXPECT_EQ(pgn.problem, "");
}

TEST(ExportPgn, ATurnPassedWithFlipEndsTheMoves) {
  Players s;
  s.type({"E2E4", "E7E5"});
  // The next typed move is Black's, so the record has a move 2 for Black and none for White. PGN
  // has no way to write that gap, and the export ends there even though D7D5 is a fair pawn move.
  s.flip();  // White passes: Black to move at move 2
  s.type({"D7D5"});
  EXPECT_EQ(MoveText(s.pgn().text),
            "1. e4 e5 {White's move 2 is missing: the turn was passed without a move (FLIP),\n"
            "which chess does not allow.} *\n\n");
}

TEST(ExportPgn, SaysWhenTheBoardDiffersFromWhereTheMovesLead) {
  Players s;
  s.type({"E2E4", "E7E5", "G1F3", "B8C6", "F1C4", "G8F6", "E1G1"});
  // A take-back puts the king back, and leaves the rook on f1.
  game::TakeBack(s.context());
  const PgnExport pgn = s.pgn();
  EXPECT_EQ(MoveText(pgn.text),
            "1. e4 e5 2. Nf3 Nc6 3. Bc4 Nf6 {The saved board differs from where these moves\n"
            "lead, on f1 and h1.} *\n\n");
  EXPECT_EQ(pgn.problem, "The saved board differs from where these moves lead, on f1 and h1.");
}

TEST(ExportPgn, KeepsMoveTextLinesShortAndTheBlankLines) {
  Players s;
  // Knights out and back, 150 moves: the whole history.
  for (int i = 0; i < 75; ++i) s.type({"G1F3", "G8F6", "F3G1", "F6G8"});
  const PgnExport pgn = s.pgn();
  ASSERT_EQ(pgn.problem, "");
  EXPECT_TRUE(pgn.text.ends_with("150. Ng1 Ng8 *\n\n")) << pgn.text.substr(pgn.text.size() - 80);
  const std::vector<std::string> lines = Lines(MoveText(pgn.text));
  ASSERT_GT(lines.size(), 20u);
  for (const std::string& line : lines) {
    // The closing blank line is empty, and front() or back() on an empty string is undefined.
    if (line.empty()) continue;
    EXPECT_LE(line.size(), 79u) << line;
    EXPECT_NE(line.front(), ' ') << line;
    EXPECT_NE(line.back(), ' ') << line;
  }
  EXPECT_EQ(lines.back(), "");
}

TEST(ExportPgn, DatesAndNamesAsPgnHasThem) {
  // Two-digit years from 80 up belong to the 1900s, lower ones to the 2000s: 80 gives 1980 and 79
  // gives 2079. An impossible month and day become question marks while the year is kept; a text
  // of the wrong shape loses the year too.
  struct DateCase {
    std::string_view record, pgn;
  } dates[] = {
      {"03/07/91", "1991.03.07"}, {"12/31/80", "1980.12.31"}, {"01/01/00", "2000.01.01"},
      {"11/02/79", "2079.11.02"}, {"", "????.??.??"},         {"13/32/91", "1991.??.??"},
      {"00/00/91", "1991.??.??"}, {"3/7/91", "????.??.??"},   {"ab/cd/ef", "????.??.??"},
  };
  for (const DateCase& c : dates) EXPECT_EQ(PgnDate(c.record), c.pgn) << c.record;

  // Blanks are trimmed at the ends but kept inside, and a name with nothing left becomes a
  // question mark. Bytes are read as code page 437 and come out as UTF-8, even 0x15, which that
  // page shows as a section sign.
  struct NameCase {
    std::string_view record, pgn;
  } names[] = {
      {"Ann", "Ann"},
      {"", "?"},
      {"   ", "?"},
      {"  Ann  Lee ", "Ann  Lee"},
      {"Ren\x82 M\x81ller", "René Müller"},  // code page 437 é and ü
      {"\xE3\xEA\x15", "πΩ§"},
      {"a\"b\\c", "a\"b\\c"},  // escaped in the tag, not here
  };
  for (const NameCase& c : names) EXPECT_EQ(PgnPlayerName(c.record), c.pgn) << c.record;

  Players s;
  // Set directly in the record, so that quotes and a backslash reach the tag, where both must be
  // escaped.
  s.game().whiteName = "Ren\x82 \"R\" \\";
  s.game().blackName.clear();
  const std::string text = s.pgn().text;
  EXPECT_NE(text.find("[White \"René \\\"R\\\" \\\\\"]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Black \"?\"]\n"), std::string::npos) << text;
}

// A game typed with a clock beside it, each move thought over for a
// second more than the one before (1 s, 2 s, 3 s...).
struct ClockedPlayers : Players {
  testing::FakeClock time;
  game::ChessClock clock;
  // The parsed control is used without a test, so the text given must be a valid time control.
  explicit ClockedPlayers(std::string_view control)
      : clock(*game::ParseTimeControl(control).control) {}
  void play(std::initializer_list<const char*> moves) {
    for (const char* text : moves) {
      const game::ClockSide side = game().whiteToMove ? game::ClockSide::White : game::ClockSide::Black;
      clock.start(side, time.now());
      // The entries count the turns already finished, so the first move takes 1 s, the second 2 s
      // and so on. Time passes only here, which keeps the expected clocks exact.
      time.advance(std::chrono::seconds(long(clock.state().entries.size()) + 1));
      type({text});
      clock.move(time.now());
    }
  }
};

TEST(ExportPgn, WritesTheTimeControlAndEachMovesClock) {
  ClockedPlayers s("5+3");
  s.play({"E2E4", "E7E5", "G1F3", "B8C6"});
  const PgnExport pgn = ExportPgn(s.game(), s.clock.state());
  EXPECT_EQ(pgn.problem, "");
  // White has 300 - 1 + 3 = 302 s after the first move and 302 - 3 + 3 = 302 s after the second;
  // Black has 300 - 2 + 3 = 301 s, then 301 - 4 + 3 = 300 s. Black's move number is repeated
  // because a comment stands between the two moves.
  EXPECT_TRUE(pgn.text.ends_with("[Result \"*\"]\n[TimeControl \"300+3\"]\n\n"
                                 "1. e4 {[%clk 0:05:02]} 1... e5 {[%clk 0:05:01]} 2. Nf3 {[%clk 0:05:02]}\n"
                                 "2... Nc6 {[%clk 0:05:00]} *\n\n"))
      << pgn.text;
  // Without clocks the export is what it always was.
  EXPECT_EQ(ExportPgn(s.game()).text.find("clk"), std::string::npos);
  // Chess programs take it as it stands.
  testing::ScratchDirectory scratch;
  node::test::ExpectPgnExtractAgrees(pgn.text, scratch.path());
}

TEST(ExportPgn, ADelayGoesInATagOfItsOwnAndPeriodsInTheStandardForm) {
  ClockedPlayers delayed("5d3");
  delayed.play({"E2E4", "E7E5"});
  const std::string text = ExportPgn(delayed.game(), delayed.clock.state()).text;
  // The moves took 1 s and 2 s, both within the 3 s delay, so neither clock has gone down from
  // five minutes.
  EXPECT_NE(text.find("[TimeControl \"300\"]\n[TimeDelay \"3\"]\n\n1. e4 {[%clk 0:05:00]} 1... e5 "
                      "{[%clk 0:05:00]} *"),
            std::string::npos)
      << text;
  ClockedPlayers periods("40/90+30");
  periods.play({"E2E4"});
  EXPECT_NE(ExportPgn(periods.game(), periods.clock.state()).text.find("[TimeControl \"40/5400:1800\"]"),
            std::string::npos);
  testing::ScratchDirectory scratch;
  node::test::ExpectPgnExtractAgrees(text, scratch.path());
}

TEST(ExportPgn, AClockStartedLateTimesOnlyTheLastMoves) {
  ClockedPlayers s("5");
  // These two go into the record without the clock. Its single entry has to be matched from the
  // end of the game, so it lands on Nf3 and not on e4.
  s.type({"E2E4", "E7E5"});
  s.play({"G1F3"});
  EXPECT_NE(ExportPgn(s.game(), s.clock.state()).text.find("1. e4 e5 2. Nf3 {[%clk 0:04:59]} *"),
            std::string::npos);
}

TEST(ExportPgn, ClocksReadBackToTheSecondFromTheExport) {
  // Two moves in one minute, then half a minute more, with 1 s added per move. Both sides finish
  // their first two moves here, so the import also has to account for the change of period.
  ClockedPlayers s("2/1+0.5+1");
  s.play({"E2E4", "E7E5", "G1F3", "B8C6", "F1C4"});
  const PgnExport pgn = ExportPgn(s.game(), s.clock.state());
  const PgnReader reader = ReadPgnText(pgn.text);
  ASSERT_FALSE(reader.failed()) << reader.error();
  const PgnImport back = ImportPgn(reader.game());
  ASSERT_EQ(back.problem, "");
  ASSERT_TRUE(back.clocks) << back.clockProblem;
  const game::ClockState& kept = s.clock.state();
  EXPECT_EQ(back.clocks->control, kept.control);
  // The division cuts the kept time to whole seconds, as the clock comment does.
  EXPECT_EQ(back.clocks->white, kept.white / 1000 * 1000);
  EXPECT_EQ(back.clocks->black, kept.black / 1000 * 1000);
  EXPECT_EQ(back.clocks->whiteMoves, 3);
  EXPECT_EQ(back.clocks->blackMoves, 2);
  ASSERT_EQ(back.clocks->entries.size(), kept.entries.size());
  for (std::size_t i = 0; i < kept.entries.size(); ++i) {
    EXPECT_EQ(back.clocks->entries[i].side, kept.entries[i].side) << i;
    EXPECT_EQ(back.clocks->entries[i].after, kept.entries[i].after / 1000 * 1000) << i;
    // The PGN gives only the time left after a move, so the time used has to be worked out from
    // the readings and the control.
    EXPECT_EQ(back.clocks->entries[i].used, kept.entries[i].used) << i;  // whole seconds here
  }
  // A take-back on the imported clocks gives back what the move took.
  game::ChessClock clock(*back.clocks);
  ASSERT_TRUE(clock.takeBack({}));
  // The move taken back is White's third, entry 4. White's clock must return to where White's
  // second move, entry 2, had left it.
  EXPECT_EQ(clock.state().white, back.clocks->entries[2].after);
}

}  // namespace
}  // namespace rookline::files
