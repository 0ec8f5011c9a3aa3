/*
 * Plays single moves through ExecuteMove on a headless station and checks what they leave behind:
 * the board, the history entry, the side to move, the move number and the date. Most tests start
 * from NewGame or from Midgame, which moves the game on to a later number. ExecuteMove is called
 * without ValidateMove, so the tables may use moves that chess forbids. The dialog for the
 * players' names is a separate step that has to come before White's first move, and Play joins the
 * two in that order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "GameTestSupport.h"
#include "game/MoveExecution.h"
#include "game/NewGame.h"
#include "support/ScriptedWaiter.h"
#include "support/HeadlessGame.h"

namespace rookline::game {
namespace {

using testing::HeadlessGame;

// Besides an empty square on the board, this is the captured piece recorded for a move that takes
// nothing.
constexpr Square kEmpty{EmptyGlyph, 0};

// A square's name and the content expected there once the move is done.
struct SquareIs {
  std::string_view name;
  Square square;
};

// A station with a started game in the middle of play, so that the name box
// of White's first move does not come up.
struct Midgame : HeadlessGame {
  // The side and number are set after NewGame, which resets both to 1.
  explicit Midgame(std::uint8_t whiteToMove = 1, std::int16_t moveNumber = 10) {
    NewGame(context());
    game().whiteToMove = whiteToMove;
    game().moveNumber = moveNumber;
  }
};

// A move as the command interpreter plays it: the names box when it is due,
// then the move.
bool Play(HeadlessGame& s, std::string_view move) {
  // NamesDue has to be asked before the move, because it turns false once White's first move is
  // made.
  if (NamesDue(s.game())) EnterPlayerNames(s.context());
  return ExecuteMove(s.context(), ParseMove(move));
}

// Follows three half-moves to show how entries fill: White's move opens the entry with the current
// number, and Black's completes it and raises the number.
TEST(ExecuteMove, FirstWhiteMoveAsksForNamesThenRecordsAndPassesTheTurn) {
  HeadlessGame s;
  NewGame(s.context());
  // The keys are queued before Play, because the box reads them while Play is running.
  s.script.keys("Ann\rBob\r");
  ASSERT_TRUE(Play(s, "E2E4"));
  GameState& game = s.game();
  // Both names and their Enter keys must have been used up, neither more nor fewer.
  EXPECT_TRUE(s.script.scriptDone());
  EXPECT_EQ(game.whiteName, "Ann");
  EXPECT_EQ(game.blackName, "Bob");
  EXPECT_EQ(At(game, "e4"), (Square{PawnGlyph, WhiteSide}));
  EXPECT_EQ(At(game, "e2"), kEmpty);
  // A HalfMove is from file, from rank, to file, to rank and the piece taken, so e2e4 reads 5, 2,
  // 5, 4. The history is indexed by move number, starting at 1.
  EXPECT_EQ(game.history[1].white, (HalfMove{5, 2, 5, 4, kEmpty}));
  EXPECT_EQ(game.history[1].black, HalfMove{});
  EXPECT_EQ(game.whiteToMove, 0);
  EXPECT_EQ(game.moveNumber, 1);
  EXPECT_EQ(game.lastMoveDate, "03/07/91");

  // Black's answer completes entry 1; no name box this time (the script is
  // empty, so a box waiting for keys would fail the test).
  ASSERT_TRUE(Play(s, "E7E5"));
  EXPECT_EQ(game.history[1].black, (HalfMove{5, 7, 5, 5, kEmpty}));
  EXPECT_EQ(game.whiteToMove, 1);
  EXPECT_EQ(game.moveNumber, 2);
  ASSERT_TRUE(Play(s, "G1F3"));
  EXPECT_EQ(game.history[2].white, (HalfMove{7, 1, 6, 3, kEmpty}));
  // White's second move goes into entry 2, but the number stays 2 until Black has answered.
  EXPECT_EQ(game.moveNumber, 2);
}

TEST(ExecuteMove, TheNameBoxRestoresTheScreenAndTheMessageWindowCursor) {
  HeadlessGame s;
  NewGame(s.context());
  auto& toolkit = s.station.toolkit;
  tui::SelectWindow(s.station.console, toolkit.boardWindow);
  tui::SelectWindow(s.station.console, toolkit.messageWindow);
  s.station.console.writeText("hello");
  // Taken after the text is written, so the comparison below covers that text as well as the area
  // under the box.
  const auto before = s.video.bytes();
  bool boxShown = false;
  // Queued ahead of the keys, so it looks at the screen while the box is still up. boxShown starts
  // false, and a box that never appears therefore fails the test.
  s.script.call([&] {
    boxShown = s.rowText(10).find("Enter name of white player :") != std::string::npos &&
               s.rowText(8).find("Enter Player's Names") != std::string::npos;
  });
  s.script.keys("\x1b\r");  // Esc and Enter both go on; empty names stay empty
  ASSERT_TRUE(Play(s, "D2D4"));
  EXPECT_TRUE(boxShown);
  EXPECT_EQ(s.video.bytes(), before);
  // Five letters written from column 1 leave the cursor in column 6; the box must put it back
  // there.
  EXPECT_EQ(s.station.console.cursorColumn(), 6);
  EXPECT_EQ(s.station.console.cursorRow(), 1);
  EXPECT_EQ(s.game().whiteName, "");
  EXPECT_EQ(s.game().blackName, "");
}

// The rule opens no dialog: the names box is its caller's (an empty script
// would fail the test on any wait for a key).
TEST(ExecuteMove, WhiteFirstMoveAsksNothingByItself) {
  HeadlessGame s;
  NewGame(s.context());
  ASSERT_TRUE(NamesDue(s.game()));
  // The bytes must be the same after the move, so ExecuteMove also leaves drawing the new board to
  // its caller.
  const auto before = s.video.bytes();
  ASSERT_TRUE(ExecuteMove(s.context(), ParseMove("E2E4")));
  EXPECT_EQ(s.video.bytes(), before);
  // The names are still empty here, so it is the move made, not a name entered, that ends the
  // request.
  EXPECT_FALSE(NamesDue(s.game()));
  EXPECT_EQ(s.game().history[1].white, (HalfMove{5, 2, 5, 4, kEmpty}));
}

// One row of the table below: a change to the starting position, a move, and what it must leave
// behind.
struct ExecuteCase {
  std::string_view label;
  std::uint8_t whiteToMove;
  // Null where the starting position serves as it is; the loop tests for that before calling.
  std::function<void(GameState&)> setup;
  std::string_view move;
  // Only the squares listed are compared; changes elsewhere on the board go unnoticed.
  std::vector<SquareIs> after;
  HalfMove recorded;
  // False for the castling rows, which leave lastMoveDate as it was; the other rows set it from
  // the clock.
  bool datesTheMove;
};

TEST(ExecuteMove, CastlingPromotionAndCaptures) {
  const Square whiteKing{KingGlyph, WhiteSide}, whiteRook{RookGlyph, WhiteSide};
  const Square blackKing{KingGlyph, BlackSide}, blackRook{RookGlyph, BlackSide};
  const Square whiteQueen{QueenGlyph, WhiteSide}, blackQueen{QueenGlyph, BlackSide};
  // The returned function runs later, inside the loop, so it must hold its own copy of the names;
  // a reference to the parameter would no longer be valid by then.
  const auto clear = [](std::vector<std::string_view> names) {
    return [names](GameState& game) {
      for (auto name : names) At(game, name) = kEmpty;
    };
  };
  const ExecuteCase cases[] = {
      {"white king's side, bishop on f1 overwritten",
       1,
       clear({"g1"}),
       "E1G1",
       {{"g1", whiteKing}, {"f1", whiteRook}, {"e1", kEmpty}, {"h1", kEmpty}},
       {5, 1, 7, 1, kEmpty},
       false},
      {"white queen's side, queen on d1 overwritten, knight on b1 stays",
       1,
       clear({"c1"}),
       "E1C1",
       {{"c1", whiteKing},
        {"d1", whiteRook},
        {"e1", kEmpty},
        {"a1", kEmpty},
        {"b1", {KnightGlyph, WhiteSide}}},
       {5, 1, 3, 1, kEmpty},
       false},
      {"black king's side",
       0,
       clear({"f8", "g8"}),
       "E8G8",
       {{"g8", blackKing}, {"f8", blackRook}, {"e8", kEmpty}, {"h8", kEmpty}},
       {5, 8, 7, 8, kEmpty},
       false},
      {"black queen's side",
       0,
       clear({"b8", "c8", "d8"}),
       "E8C8",
       {{"c8", blackKing}, {"d8", blackRook}, {"e8", kEmpty}, {"a8", kEmpty}, {"b8", kEmpty}},
       {5, 8, 3, 8, kEmpty},
       false},
      {"the destination rank is not looked at",
       1,
       clear({"g2"}),
       "E1G2",
       {{"g1", whiteKing}, {"f1", whiteRook}, {"e1", kEmpty}, {"h1", kEmpty}, {"g2", kEmpty}},
       {5, 1, 7, 2, kEmpty},
       false},
      {"castling squares go by the side, not the rank",
       1,
       [](GameState& game) {
         // Puts a second white king on e8 while the first stays on e1. The move typed as e8g8 then
         // castles on rank 1 and leaves e8 alone, yet the history keeps the squares as typed.
         At(game, "e8") = {KingGlyph, WhiteSide};
         At(game, "g8") = kEmpty;
       },
       "E8G8",
       {{"g1", whiteKing},
        {"f1", whiteRook},
        {"e1", kEmpty},
        {"h1", kEmpty},
        {"e8", {KingGlyph, WhiteSide}},
        {"g8", kEmpty}},
       {5, 8, 7, 8, kEmpty},
       false},
      {"a queen from e1 is no castling",
       1,
       [](GameState& game) {
         // The same squares as castling with a different piece: the queen simply moves to g1, the
         // rook stays on h1, and the move is dated.
         At(game, "e1") = {QueenGlyph, WhiteSide};
         At(game, "g1") = kEmpty;
       },
       "E1G1",
       {{"g1", whiteQueen}, {"e1", kEmpty}, {"h1", whiteRook}, {"f1", {BishopGlyph, 1}}},
       {5, 1, 7, 1, kEmpty},
       true},
      {"capture records the taken piece",
       1,
       nullptr,
       "D1D8",
       {{"d8", whiteQueen}, {"d1", kEmpty}},
       {4, 1, 4, 8, blackQueen},
       true},
      {"white pawn reaching rank 8 becomes a queen",
       1,
       clear({"a7"}),
       "A2A8",
       {{"a8", whiteQueen}, {"a2", kEmpty}},
       {1, 2, 1, 8, blackRook},
       true},
      {"black pawn reaching rank 1 becomes a queen",
       0,
       nullptr,
       "H7H1",
       {{"h1", blackQueen}, {"h7", kEmpty}},
       {8, 7, 8, 1, whiteRook},
       true},
      {"a rook reaching rank 8 stays a rook",
       1,
       clear({"a2", "a7"}),
       "A1A8",
       {{"a8", whiteRook}, {"a1", kEmpty}},
       {1, 1, 1, 8, blackRook},
       true},
      {"a black pawn reaching rank 8 stays a pawn",
       0,
       clear({"b8"}),
       "A7B8",
       {{"b8", {PawnGlyph, BlackSide}}},
       {1, 7, 2, 8, kEmpty},
       true},
      {"a white pawn reaching rank 1 stays a pawn",
       1,
       clear({"b1"}),
       "A2B1",
       {{"b1", {PawnGlyph, WhiteSide}}},
       {1, 2, 2, 1, kEmpty},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each row gets a new game, so no row sees the board or history of another.
    Midgame s(c.whiteToMove, 10);
    if (c.setup) c.setup(s.game());
    // Differs from the clock's 03/07/91, so a date left alone can be told from one that was set.
    // It has to follow the Midgame constructor, as NewGame clears the date.
    s.game().lastMoveDate = "02/28/91";
    ASSERT_TRUE(ExecuteMove(s.context(), ParseMove(c.move)));
    for (const auto& [name, square] : c.after) EXPECT_EQ(At(s.game(), name), square) << name;
    // Entry 10 is the number the row started with; after Black's move the game's own number is
    // already 11.
    const MoveRecord& entry = s.game().history[10];
    EXPECT_EQ(c.whiteToMove == 1 ? entry.white : entry.black, c.recorded);
    EXPECT_EQ(s.game().lastMoveDate, c.datesTheMove ? "03/07/91" : "02/28/91");
    EXPECT_EQ(s.game().whiteToMove, 1 - c.whiteToMove);
    EXPECT_EQ(s.game().moveNumber, c.whiteToMove == 1 ? 10 : 11);
  }
}

// Move 150 is the last with an entry. Black's half still fits and raises the number to 151, after
// which ExecuteMove returns false and changes nothing that is compared here.
TEST(ExecuteMove, NothingIsWrittenPastTheLastHistoryEntry) {
  Midgame s(0, 150);
  ASSERT_TRUE(ExecuteMove(s.context(), ParseMove("E7E5")));
  EXPECT_EQ(s.game().history[150].black, (HalfMove{5, 7, 5, 5, kEmpty}));
  EXPECT_EQ(s.game().moveNumber, 151);
  // A full copy, taken once the number has reached 151, to compare with after both refused moves.
  const GameState before = s.game();
  EXPECT_FALSE(ExecuteMove(s.context(), ParseMove("E2E4")));
  // Turning the side by hand shows that the refusal depends on the move number and holds for Black
  // as well as White.
  s.game().whiteToMove = 0;
  EXPECT_FALSE(ExecuteMove(s.context(), ParseMove("D7D5")));
  s.game().whiteToMove = 1;
  EXPECT_EQ(s.game().board, before.board);
  EXPECT_EQ(s.game().history, before.history);
  EXPECT_EQ(s.game().moveNumber, 151);
}

}  // namespace
}  // namespace rookline::game
