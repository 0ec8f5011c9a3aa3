/*
 * Plays scripted games on a headless station and checks two commands, ListMoves and TakeBack, by
 * what they leave behind: bytes sent down the line, cells on the screen, and the game's board,
 * history, turn and date. The fixture starts a game, goes online and selects the windows; its play
 * method takes moves through validation and execution, then discards the output they caused, so a
 * later sent() holds the tested command's output alone. Keys and line bytes must be queued before
 * a command is called, because the call runs to its end before the test regains control.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "GameTestSupport.h"
#include "game/History.h"
#include "game/MoveExecution.h"
#include "game/MoveList.h"
#include "game/NewGame.h"
#include "support/HeadlessGame.h"
#include "tui/Windows.h"

namespace rookline::game {
namespace {

using testing::HeadlessGame;

constexpr Square kEmpty{EmptyGlyph, 0};

struct Played : HeadlessGame {
  Played() {
    NewGame(context());
    goOnline();
    tui::SelectWindow(station.console, station.toolkit.boardWindow);
    tui::SelectWindow(station.console, station.toolkit.messageWindow);
  }
  // Plays moves as the interpreter would ("FLIP" passes the turn); the name
  // box of White's first move is answered with two Enters.
  void play(std::initializer_list<std::string_view> moves) {
    for (const auto text : moves) {
      if (text == "FLIP") {
        // Only the side flag changes, 1 to 0 or 0 to 1. The move number stays and no half-move is
        // recorded, which leaves an empty half in the history.
        game().whiteToMove = std::uint8_t(1 - game().whiteToMove);
        continue;
      }
      if (NamesDue(game())) {
        script.keys("\r\r");
        EnterPlayerNames(context());
      }
      const Move move = ParseMove(text);
      // An empty string means the move is allowed. The check admits D1D8 from the starting
      // position, straight over two pawns, so a test can reach a capture in one move. A failed
      // ASSERT leaves play alone, not the test that called it, which then runs on with a
      // half-played game.
      ASSERT_EQ(ValidateMove(game(), move, game().whiteToMove), "") << text;
      ASSERT_TRUE(ExecuteMove(context(), move)) << text;
    }
    sent();
  }
};

// One line of the list: number, White's move and capture, Black's move and
// capture. An unplayed half has no move text and a 0 byte for its glyph.
std::string ListLine(int number, std::string_view white, unsigned whiteGlyph,
                     std::string_view black, unsigned blackGlyph) {
  std::string number10 = std::to_string(number);
  // Right-aligns the number in ten columns: 1 becomes nine spaces and a 1. The subtraction is
  // unsigned, so a text of more than ten characters would wrap to a huge count; a positive 32-bit
  // int has ten digits at most.
  number10.insert(0, 10 - number10.size(), ' ');
  return C1 + number10 + "  " + C0 + std::string(white) + "   " + Byte(whiteGlyph) + "   " +
         "      ...    " + std::string(black) + "   " + Byte(blackGlyph) + "   ";
}

const std::string kHeading = C0 + "Moves since " + C1 + "03/07/91" + C0;
const std::string kColumns = C1 + "            Move Captured           Move Captured" + C0;
const std::string kHold = "-- Strike another key to continue.";

TEST(ListMoves, WritesOneLineAFullMoveWithCapturesInAFrame) {
  struct Case {
    std::string_view label;
    std::vector<std::string_view> moves;
    std::vector<std::string> lines;
  } cases[] = {
      {"start of a game", {}, {}},
      {"Black to move at move 1", {"E2E4"}, {ListLine(1, "E2E4", 0xF9, "", 0)}},
      {"an empty Black half on the last line",
       {"E2E4", "E7E5", "G1F3"},
       {ListLine(1, "E2E4", 0xF9, "E7E5", 0xF9), ListLine(2, "G1F3", 0xF9, "", 0)}},
      {"a capture shows the taken piece's glyph",
       {"E2E4", "D7D5", "E4D5"},
       {ListLine(1, "E2E4", 0xF9, "D7D5", 0xF9), ListLine(2, "E4D5", 0x06, "", 0)}},
      {"a half-move FLIP skipped",
       {"E2E4", "E7E5", "FLIP", "D7D5"},
       {ListLine(1, "E2E4", 0xF9, "E7E5", 0xF9), ListLine(2, "", 0, "D7D5", 0xF9)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Played s;
    for (const auto move : c.moves) s.play({move});
    ListMoves(s.context());
    std::vector<std::string> expected = {Frame + kHeading, " ", kColumns};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.push_back(Frame);
    EXPECT_EQ(Lines(s.sent()), expected);
  }
}

TEST(ListMoves, NamesTheSaveFileShowsInTheBoardWindowAndReturnsToTheMessageWindow) {
  Played s;
  s.play({"E2E4", "E7E5"});
  s.game().saveFileName = "OPENING.RL";
  // With the call gone the list goes to the screen alone, so the checks below read cells and the
  // line must stay silent.
  s.station.line.call.wentOffline();
  s.station.console.writeText("abc");
  ListMoves(s.context());
  EXPECT_EQ(s.sent(), "");
  // Board Window interior from screen column 2, row 11.
  EXPECT_EQ(s.cells(11, 2, 43), "Moves since 03/07/91 in save file OPENING ");
  // attr takes the column first, cells the row first. "Moves since " is twelve characters from
  // column 2, so the date starts in column 14; the mask keeps the four foreground bits.
  EXPECT_EQ(s.attr(14, 11) & 0x0F, 14);  // the date in the white-piece colour
  // Both column bounds are included, so 2 to 48 is 47 characters. The heading is on row 11, a
  // blank row and the column titles follow, and move 1 is on row 14.
  EXPECT_EQ(s.cells(14, 2, 48), "         1  E2E4   \xF9         ...    E7E5   \xF9   ");
  EXPECT_EQ(s.station.console.outputWindowCorners().y1, 2);
  EXPECT_EQ(s.station.console.cursorColumn(), 4);
}

// A key or byte already waiting when the list starts makes it pause before the first move line,
// with the prompt between two blank lines. The next key or byte ends the pause, and both are used
// up.
TEST(ListMoves, AKeyOrAByteHoldsTheListUntilTheNextOne) {
  struct Case {
    std::string_view label;
    std::function<void(Played&)> hold;  // what arrives before the list starts
    std::function<void(Played&)> release;
  } cases[] = {
      {"a key", [](Played& s) { s.keys.push('x'); }, [](Played& s) { s.script.key('y'); }},
      {"an extended key is one key", [](Played& s) { s.keys.pushExtended(0x3B); },
       [](Played& s) { s.script.key('y'); }},
      {"a byte from the line", [](Played& s) { s.arrive("x"); },
       [](Played& s) { s.script.line("y"); }},
      // The other station shows the list inside a frame and reads no keys
      // until it ends, so it cannot send the byte that would release it.
      {"a byte from the line, released by a key here", [](Played& s) { s.arrive("x"); },
       [](Played& s) { s.script.key('y'); }},
      {"a byte, then the line is lost",
       [](Played& s) {
         // The byte is queued first and starts the hold. Nothing is scripted to end it, so the
         // loss of the line has to, or the wait would never finish.
         s.arrive("x");
         s.device.carrierUp = false;
       },
       [](Played&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Played s;
    s.play({"E2E4", "E7E5", "G1F3"});
    c.hold(s);
    c.release(s);
    ListMoves(s.context());
    // A script read to its end proves that the list did wait for the release. An extended key
    // counted as two would end the hold by itself and leave the y unread.
    EXPECT_TRUE(s.script.scriptDone());
    EXPECT_FALSE(s.keys.keyWaiting());
    const std::vector<std::string> expected = {Frame + kHeading,
                                               " ",
                                               kColumns,
                                               " ",
                                               kHold,
                                               " ",
                                               ListLine(1, "E2E4", 0xF9, "E7E5", 0xF9),
                                               ListLine(2, "G1F3", 0xF9, "", 0),
                                               Frame};
    EXPECT_EQ(Lines(s.sent()), expected);
    EXPECT_FALSE(s.station.line.receive().has_value());  // the bytes were dropped
  }
}

TEST(ListMoves, ACallThatRisesOrFallsDuringTheListLeavesItsFrameCodesPaired) {
  // Each held line takes two bytes of the modem's answer off the line, so
  // the answer is complete before the list is.
  struct Case {
    std::string_view label;
    std::function<void(Played&)> setup;
    std::string_view answer;
    long frameCodes;
  } cases[] = {
      {"the call falls: the list goes out whole",
       [](Played& s) { s.device.carrierUp = false; }, "NO CARRIER\r\n", 2},
      {"a dial connects: nothing of the list goes out",
       [](Played& s) { s.station.line.dialStarted(); }, "CONNECT 2400\r\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Played s;
    // Fourteen knight half-moves fill seven lines of the list without a capture. At two bytes a
    // line, the 12 bytes of NO CARRIER and its line end are gone after six lines, the 14 of
    // CONNECT 2400 after seven.
    s.play({"G1F3", "G8F6", "F3G1", "F6G8", "G1F3", "G8F6", "F3G1", "F6G8", "G1F3", "G8F6", "F3G1",
            "F6G8", "G1F3", "G8F6"});
    c.setup(s);
    s.arrive(c.answer);
    ListMoves(s.context());
    const std::string out = s.sent();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\x18'), c.frameCodes)
        << ::testing::PrintToString(out);
    // Calling back() on an empty string is undefined, and the case with no frame codes may send
    // nothing at all.
    if (c.frameCodes > 0) {
      EXPECT_EQ(out.back(), '\x18');
    }
  }
}

struct TakeBackCase {
  std::string_view label;
  std::function<void(GameState&)> setup;  // on the starting position
  std::vector<std::string_view> moves;
  int backs;
  std::vector<std::pair<std::string_view, Square>> squares;  // checked after
  std::uint8_t whiteToMove;
  std::int16_t moveNumber;
};

// What stands on the target square returns to the origin and the recorded capture takes its place.
// So castling leaves the rook on f1, and A7B8 taken back puts the queen, not a pawn, on a7 and the
// knight on b8.
TEST(TakeBack, UndoesOneHalfMoveAtATime) {
  const Square whitePawn{PawnGlyph, WhiteSide}, blackPawn{PawnGlyph, BlackSide};
  const Square whiteQueen{QueenGlyph, WhiteSide}, blackQueen{QueenGlyph, BlackSide};
  const TakeBackCase cases[] = {
      {"White's half of the current move",
       nullptr,
       {"E2E4"},
       1,
       {{"e2", whitePawn}, {"e4", kEmpty}},
       1,
       1},
      {"Black's half of the previous move",
       nullptr,
       {"E2E4", "E7E5"},
       1,
       {{"e7", blackPawn}, {"e5", kEmpty}, {"e4", whitePawn}},
       0,
       1},
      {"twice, back to the start",
       nullptr,
       {"E2E4", "E7E5"},
       2,
       {{"e7", blackPawn}, {"e2", whitePawn}, {"e4", kEmpty}},
       1,
       1},
      {"a capture puts the taken piece back",
       nullptr,
       {"D1D8"},
       1,
       {{"d1", whiteQueen}, {"d8", blackQueen}},
       1,
       1},
      {"castling: only the king goes back",
       [](GameState& g) { At(g, "f1") = At(g, "g1") = kEmpty; },
       {"E1G1"},
       1,
       {{"e1", {KingGlyph, WhiteSide}},
        {"f1", {RookGlyph, WhiteSide}},
        {"g1", kEmpty},
        {"h1", kEmpty}},
       1,
       1},
      {"promotion: the queen goes back",
       [whitePawn](GameState& g) { At(g, "a7") = whitePawn; },
       {"A7B8"},
       1,
       {{"a7", whiteQueen}, {"b8", {KnightGlyph, BlackSide}}},
       1,
       1},
      {"after FLIP the unplayed half moves nothing",
       nullptr,
       {"E2E4", "E7E5", "FLIP"},
       1,
       {{"e4", whitePawn}, {"e5", blackPawn}, {"e2", kEmpty}, {"e7", kEmpty}},
       1,
       2},
      {"at the start nothing changes", nullptr, {}, 1, {{"e2", whitePawn}}, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Played s;
    if (c.setup) c.setup(s.game());
    for (const auto move : c.moves) s.play({move});
    const GameState before = s.game();
    for (int i = 0; i < c.backs; ++i) TakeBack(s.context());
    for (const auto& [name, square] : c.squares) EXPECT_EQ(At(s.game(), name), square) << name;
    EXPECT_EQ(s.game().whiteToMove, c.whiteToMove);
    EXPECT_EQ(s.game().moveNumber, c.moveNumber);
    // The history keeps exactly the half-moves before the ones taken back.
    GameState expected = before;
    for (int i = 0; i < c.backs && !(expected.moveNumber == 1 && expected.whiteToMove == 1); ++i) {
      // With White to move, the last half-move is Black's of the previous number, otherwise
      // White's of the current one. After E2E4 E7E5 the game is at move 2, White to move:
      // history[1].black is cleared first, then history[1].white.
      HalfMove& half = expected.whiteToMove == 1 ? expected.history[expected.moveNumber - 1].black
                                                 : expected.history[expected.moveNumber].white;
      half = HalfMove{};
      expected.whiteToMove = std::uint8_t(1 - expected.whiteToMove);
      if (expected.whiteToMove == 0) --expected.moveNumber;
    }
    EXPECT_EQ(s.game().history, expected.history);
    EXPECT_EQ(s.game().whiteName, before.whiteName);
  }
}

TEST(TakeBack, AnEnPassantCaptureInTheRecordPutsThePawnBackBesideIt) {
  const Square whitePawn{PawnGlyph, WhiteSide}, blackPawn{PawnGlyph, BlackSide};
  struct Case {
    std::string_view label;
    bool tookThePawn;  // the record took it off and recorded it, as the referee does
    std::vector<std::pair<std::string_view, Square>> squares;
  } cases[] = {
      {"taken en passant", true, {{"e5", whitePawn}, {"d5", blackPawn}, {"d6", kEmpty}}},
      // Without the referee the diagonal step took nothing: as before.
      {"a diagonal step onto an empty square", false,
       {{"e5", whitePawn}, {"d5", blackPawn}, {"d6", kEmpty}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Played s;
    for (const auto move : {"E2E4", "A7A6", "E4E5", "D7D5", "E5D6"}) s.play({move});
    // Played through the fixture, E5D6 leaves the pawn on d5, so the en passant capture is made by
    // hand, on the board and in the record. TakeBack then has to restore the pawn to d5 and leave
    // d6 empty, although d6 is where the capturing pawn landed.
    if (c.tookThePawn) {
      At(s.game(), "d5") = kEmpty;
      LastHalfMove(s.game())->captured = blackPawn;
    }
    TakeBack(s.context());
    for (const auto& [name, square] : c.squares) EXPECT_EQ(At(s.game(), name), square) << name;
  }
  // A pawn of the other side recorded as taken on an ordinary diagonal
  // capture goes back where it was taken.
  Played s;
  for (const auto move : {"E2E4", "D7D5", "E4D5"}) s.play({move});
  TakeBack(s.context());
  EXPECT_EQ(At(s.game(), "d5"), blackPawn);
  EXPECT_EQ(At(s.game(), "e4"), whitePawn);
}

TEST(TakeBack, RedrawsWithTheDateItFoundThenDatesTheTakeBack) {
  Played s;
  s.play({"E2E4", "E7E5"});
  // A date other than the station's own shows the order: the redraw still carries 02/28/91, and
  // only afterwards is 03/07/91 stored.
  s.game().lastMoveDate = "02/28/91";
  TakeBack(s.context());
  const auto lines = Lines(s.sent());
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_NE(lines[8].find("Last Move Date : " + C1 + "02/28/91"), std::string::npos);
  EXPECT_NE(lines[5].find("Last Move : " + C1 + "E2E4"), std::string::npos);
  EXPECT_EQ(s.game().lastMoveDate, "03/07/91");
}

TEST(TakeBack, AtTheStartItAnnouncesThatThereIsNothingToTakeBack) {
  Played s;
  const GameState before = s.game();
  TakeBack(s.context());
  const std::string rule(74, '-');
  // The answer rings the bell (0x07) and stands between two rules of 74 dashes. Comparing the
  // whole output also shows that no board is redrawn.
  EXPECT_EQ(s.sent(), " " + CR + "\x07" + C0 + rule + C1 + CR + "  There is no turn to take back." +
                          CR + C0 + rule + CR);
  EXPECT_EQ(s.game().board, before.board);
  EXPECT_EQ(s.game().lastMoveDate, "");
}

}  // namespace
}  // namespace rookline::game
