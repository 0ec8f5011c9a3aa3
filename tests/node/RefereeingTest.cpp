/*
 * Plays short games through the command interpreter on a headless station and checks what the
 * referee allows, refuses and announces. A test sets up a position with typed moves, empties the
 * record of sent bytes, gives the command under test, then compares the bytes for the other
 * station, the local screen or the game state. Reading the sent bytes also clears them, so a bare
 * read before the tested command is what keeps set-up traffic out of the comparison. Each station
 * starts a game of its own, so nothing carries over between tests or table cases.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/SavedGameRecord.h"
#include "game/GameState.h"
#include "game/History.h"
#include "game/MoveList.h"
#include "game/NewGame.h"
#include "node/CommandInterpreter.h"
#include "node/Refereeing.h"
#include "support/HeadlessStation.h"
#include "tui/Windows.h"

namespace rookline::node {
namespace {

using testing::HeadlessStation;

// Colour codes within the sent text: C1 switches to the white pieces' colour, C0 to the black
// pieces'. CR ends a line without a line feed.
const std::string C1 = "\x9E", C0 = "\x9D", CR = "\r";

// Builds the exact bytes of a referee's announcement: a bell, a rule of 74 dashes, the lines
// indented by two spaces, and a closing rule. The rules go out in C0 and the text in C1. The
// caller passes lines already wrapped, since nothing is wrapped here.
std::string AnnouncementOf(const std::vector<std::string>& lines) {
  const std::string rule(74, '-');
  std::string out = " " + CR + "\x07" + C0 + rule + C1 + CR;
  for (const std::string& line : lines) out += "  " + line + CR;
  return out + C0 + rule + CR;
}

// Turns a square's name into the board's one-based column and row: "e8" gives (5, 8). The name
// must be a lower-case letter and a digit, although commands are typed in capitals.
game::Square At(const game::GameState& game, std::string_view name) {
  return game.at(name[0] - 'a' + 1, name[1] - '0');
}

// The Local's station with the referee on, a new game begun and the call up.
struct RefereedLocal : HeadlessStation {
  explicit RefereedLocal(bool on = true) {
    station.refereeOn = on;
    game::NewGame(context());
    goOnline();
    tui::SelectWindow(station.console, station.toolkit.boardWindow);
    tui::SelectWindow(station.console, station.toolkit.messageWindow);
    script.keys("\r\r");  // the names before White's first move
  }
  // Replies are not checked here, so set-up moves must be legal: a refused one would leave the
  // board as it was and show only in a later expectation.
  void play(std::initializer_list<const char*> commands) {
    for (const char* command : commands) InterpretCommand(station, command);
  }
};

TEST(Refereeing, ANewGameSaysTheRefereeIsOnToBothStations) {
  RefereedLocal s;
  RefereeNewGame(s.station);
  EXPECT_EQ(s.sent(), " " + CR + "The referee is on: only legal moves are played." + CR);
  EXPECT_NE(s.screenText().find("The referee is on"), std::string::npos);

  RefereedLocal off(false);
  RefereeNewGame(off.station);
  EXPECT_EQ(off.sent(), "");
}

// The question's box covers the Message Window while it is asked; the
// notice comes after it is gone, so both screens keep it.
TEST(Refereeing, OverAnsweredYesSaysTheRefereeIsOnAtTheLocalToo) {
  RefereedLocal s;
  // This first move uses up the two Enters the constructor queued, so the Left and Enter scripted
  // below reach the question OVER asks.
  s.play({"E2E4"});
  s.sent();
  ASSERT_EQ(s.screenText().find("The referee is on"), std::string::npos);
  s.script.extended(0x4B);  // Left, to Yes
  s.script.key('\r');
  InterpretCommand(s.station, "OVER");
  EXPECT_NE(s.sent().find("The referee is on: only legal moves are played."), std::string::npos);
  EXPECT_NE(s.screenText().find("The referee is on: only legal moves are played."),
            std::string::npos);
  EXPECT_EQ(s.game().moveNumber, 1);
}

TEST(Refereeing, AMoveTheRulesForbidIsRefusedOnBothStationsWithItsReason) {
  struct Case {
    std::vector<const char*> before;
    const char* move;
    std::vector<std::string> said;
  } cases[] = {
      {{}, "G1G4", {"A knight does not move from g1 to g4."}},
      {{"E2E4", "E7E5", "G1F3", "B8C6", "F1C4", "G8F6", "E1E2", "F8C5", "E2E1", "D7D6"},
       "E1G1",
       {"White may no longer castle on the king's side."}},
      // The other side's piece is named for whose it is.
      {{}, "E7E5", {"The pawn on e7 is Black's, and it is White's move."}},
      {{}, "D8D2", {"The queen on d8 is Black's, and it is White's move."}},
      // Ownership keeps its own words for the side to move.
      {{}, "D1D2", {"You cannot capture your own piece."}},
  };
  for (const Case& c : cases) {
    RefereedLocal s;
    for (const char* move : c.before) InterpretCommand(s.station, move);
    const game::GameState before = s.game();
    s.sent();
    const int rings = s.rings();
    InterpretCommand(s.station, c.move);
    EXPECT_EQ(s.sent(), AnnouncementOf(c.said)) << c.move;
    // The bell inside the sent text is for the other station; this counts the one rung here.
    EXPECT_EQ(s.rings(), rings + 1) << c.move;
    EXPECT_EQ(s.game().board, before.board) << c.move;
    EXPECT_EQ(s.game().history, before.history) << c.move;
    EXPECT_EQ(s.game().whiteToMove, before.whiteToMove) << c.move;
  }
}

TEST(Refereeing, ScholarsMateIsAnnouncedAndEndsTheGame) {
  RefereedLocal s;
  // The bishop on c4 guards f7 and Black's last move leaves the queen's capture there open, so
  // H5F7 is mate.
  s.play({"E2E4", "E7E5", "F1C4", "B8C6", "D1H5", "G8F6"});
  s.sent();
  InterpretCommand(s.station, "H5F7");
  const std::string out = s.sent();
  const std::size_t board = out.find("White Player : ");
  const std::size_t mate = out.find(AnnouncementOf({"Checkmate. White wins."}));
  ASSERT_NE(board, std::string::npos);
  ASSERT_NE(mate, std::string::npos) << out;
  EXPECT_LT(board, mate) << "the board first, then the announcement";

  // The king could not take on f7 anyway, but the answer must be that the game is over, not that
  // the move is illegal.
  InterpretCommand(s.station, "E8F7");
  EXPECT_EQ(s.sent(), AnnouncementOf({"The game is over: White won by checkmate. [over] starts a "
                                      "new game and",
                                      "[back] takes the last move back."}));
  // BACK takes the mate back, and play goes on.
  InterpretCommand(s.station, "BACK");
  EXPECT_EQ(At(s.game(), "h5").glyph, game::QueenGlyph);
  // A second queen move from h5 is accepted only if BACK has returned the turn to White and lifted
  // the end of the game.
  InterpretCommand(s.station, "H5F3");
  EXPECT_EQ(At(s.game(), "f3").glyph, game::QueenGlyph);
}

TEST(Refereeing, CheckIsAnnouncedAfterTheBoard) {
  RefereedLocal s;
  // Moving the f-pawn opens the diagonal h5-g6-f7-e8. Black can still block with the g-pawn, so
  // this is check and not mate.
  s.play({"E2E4", "F7F6"});
  s.sent();
  InterpretCommand(s.station, "D1H5");
  const std::string out = s.sent();
  EXPECT_NE(out.find("White Player : "), std::string::npos);
  EXPECT_TRUE(out.ends_with(AnnouncementOf({"Check."}))) << out;
}

TEST(Refereeing, EnPassantTakesThePawnAndBackPutsItBack) {
  RefereedLocal s;
  s.play({"E2E4", "A7A6", "E4E5", "D7D5"});
  const game::Board before = s.game().board;
  InterpretCommand(s.station, "E5D6");
  EXPECT_EQ(At(s.game(), "d6"), (game::Square{game::PawnGlyph, game::WhiteSide}));
  // The captured pawn stood on d5, not on the square moved to, so both squares must be checked.
  EXPECT_EQ(At(s.game(), "d5"), (game::Square{game::EmptyGlyph, 0}));
  const game::HalfMove* half = game::LastHalfMove(s.game());
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->captured, (game::Square{game::PawnGlyph, game::BlackSide}));

  // The move list shows the pawn taken.
  s.sent();
  InterpretCommand(s.station, "LIST");
  EXPECT_NE(s.sent().find("E5D6   " + std::string(1, char(game::PawnGlyph))), std::string::npos);

  // Kept in a saved record and read back, the game takes back the same way.
  game::GameState loaded;
  ASSERT_TRUE(files::DecodeSavedGame(files::EncodeSavedGame(s.game()), loaded));
  s.game() = loaded;
  // The referee has to take up the loaded position before BACK is tried on it.
  RefereeNewGame(s.station);
  InterpretCommand(s.station, "BACK");
  EXPECT_EQ(s.game().board, before);
  EXPECT_EQ(s.game().whiteToMove, 1);
}

TEST(Refereeing, BackUndoesCastlingAndPromotionWhole) {
  RefereedLocal s;
  s.play({"G1F3", "G8F6", "E2E3", "E7E6", "F1E2", "F8E7"});
  const game::Board beforeCastling = s.game().board;
  InterpretCommand(s.station, "E1G1");
  EXPECT_EQ(At(s.game(), "f1").glyph, game::RookGlyph);
  InterpretCommand(s.station, "BACK");
  EXPECT_EQ(s.game().board, beforeCastling);
  // The castling that was taken back may be played again.
  InterpretCommand(s.station, "E1G1");
  EXPECT_EQ(At(s.game(), "g1").glyph, game::KingGlyph);

  RefereedLocal p;
  // White's pawn reaches g7 with Black's rook still on h8, so G7H8 captures and promotes in one
  // move. BACK must then restore both the pawn and the rook.
  p.play({"H2H4", "G7G5", "H4G5", "H7H5", "G5G6", "H5H4", "G6G7", "H4H3"});
  const game::Board beforePromotion = p.game().board;
  InterpretCommand(p.station, "G7H8");
  EXPECT_EQ(At(p.game(), "h8"), (game::Square{game::QueenGlyph, game::WhiteSide}));
  InterpretCommand(p.station, "BACK");
  EXPECT_EQ(p.game().board, beforePromotion);
}

TEST(Refereeing, FlipIsRefusedWhileTheRefereeJudges) {
  RefereedLocal s;
  s.sent();
  InterpretCommand(s.station, "FLIP");
  EXPECT_EQ(s.sent(), AnnouncementOf({"Passing the turn is not a move in chess: with the referee "
                                      "on, [flip] is",
                                      "refused."}));
  EXPECT_EQ(s.game().whiteToMove, 1);

  RefereedLocal off(false);
  InterpretCommand(off.station, "FLIP");
  // With the referee off the same command passes the turn, so whiteToMove drops from 1 to 0.
  EXPECT_EQ(off.game().whiteToMove, 0);
}

TEST(Refereeing, AGameItCannotJudgeGoesOnUncheckedUntilANewGame) {
  RefereedLocal s;
  s.game().at(5, 8) = game::Square{game::EmptyGlyph, 0};  // Black's king gone
  s.sent();
  RefereeNewGame(s.station);
  const std::string said = s.sent();
  EXPECT_NE(said.find("The referee cannot judge this game: Black has no king."), std::string::npos)
      << said;
  InterpretCommand(s.station, "G1G4");
  EXPECT_EQ(At(s.game(), "g4").glyph, game::KnightGlyph) << "moves are not checked";
  EXPECT_EQ(s.sent().find("cannot judge"), std::string::npos) << "said once";
  InterpretCommand(s.station, "FLIP");
  // The unchecked knight move gave Black the turn, so a FLIP that works brings it back to White.
  EXPECT_EQ(s.game().whiteToMove, 1) << "the turn passes";

  game::NewGame(s.context());
  RefereeNewGame(s.station);
  InterpretCommand(s.station, "G1G4");
  EXPECT_EQ(At(s.game(), "g1").glyph, game::KnightGlyph) << "a new game is judged";
}

TEST(Refereeing, OffTheRulesAreLeftToThePlayers) {
  RefereedLocal s(false);
  s.play({"G1G4", "E7E5"});
  EXPECT_EQ(At(s.game(), "g4").glyph, game::KnightGlyph);
  EXPECT_EQ(At(s.game(), "e5").glyph, game::PawnGlyph);
}

}  // namespace
}  // namespace rookline::node
