#include <gtest/gtest.h>

#include "GameTestSupport.h"
#include "game/BaseName.h"
#include "game/MoveEntry.h"
#include "game/NewGame.h"
#include "support/HeadlessGame.h"

namespace rookline::game {
namespace {

using testing::HeadlessGame;

TEST(NewGame, SetsUpTheStartingPosition) {
  HeadlessGame s;
  GameState& game = s.game();
  game.whiteToMove = 0;
  game.moveNumber = 40;
  game.whiteName = "Ann";
  game.lastMoveDate = "01/01/91";
  game.history[7].black.fromFile = 3;
  game.saveFileName = "KEEP.RL";
  s.station.squareWidth = 2;

  NewGame(s.context());

  EXPECT_EQ(game.whiteToMove, 1);
  EXPECT_EQ(game.moveNumber, 1);
  EXPECT_EQ(game.whiteName, "");
  EXPECT_EQ(game.blackName, "");
  EXPECT_EQ(game.startDate, "03/07/91");  // the fake clock's start-up date
  EXPECT_EQ(game.lastMoveDate, "");
  for (const MoveRecord& entry : game.history) EXPECT_EQ(entry, MoveRecord{});
  EXPECT_EQ(game.saveFileName, "KEEP.RL");
  EXPECT_EQ(s.station.squareWidth, 2);

  const std::string backRank = {char(RookGlyph),   char(KnightGlyph), char(BishopGlyph),
                                char(QueenGlyph),  char(KingGlyph),   char(BishopGlyph),
                                char(KnightGlyph), char(RookGlyph)};
  for (int file = 1; file <= 8; ++file) {
    const auto glyph = std::uint8_t(backRank[std::size_t(file - 1)]);
    EXPECT_EQ(game.at(file, 1), (Square{glyph, WhiteSide})) << file;
    EXPECT_EQ(game.at(file, 2), (Square{PawnGlyph, WhiteSide})) << file;
    for (int rank = 3; rank <= 6; ++rank) EXPECT_EQ(game.at(file, rank), (Square{EmptyGlyph, 0}));
    EXPECT_EQ(game.at(file, 7), (Square{PawnGlyph, BlackSide})) << file;
    EXPECT_EQ(game.at(file, 8), (Square{glyph, BlackSide})) << file;
  }
  EXPECT_EQ(At(game, "e1"), (Square{KingGlyph, WhiteSide}));
  EXPECT_EQ(At(game, "d8"), (Square{QueenGlyph, BlackSide}));
}

TEST(MoveEntry, ParseMoveTurnsFourCharactersIntoCoordinates) {
  struct Case {
    std::string_view text;
    Move move;
  } cases[] = {
      {"E2E4", {5, 2, 5, 4}},   {"e2e4", {5, 2, 5, 4}},  // lower case reads the same
      {"A1H8", {1, 1, 8, 8}},   {"I2E4", {9, 2, 5, 4}},  // the letter after H is file 9
      {"@2E4", {0, 2, 5, 4}},                            // the character before A is file 0
      {"02E4", {-16, 2, 5, 4}},                          // digits give negative files
      {"E-E4", {5, 0, 5, 4}},                            // a rank that is not a digit is 0
      {"E2E9", {5, 2, 5, 9}},   {"E2", {5, 2, -64, 0}},  // missing characters are off the board
  };
  for (const auto& c : cases) EXPECT_EQ(ParseMove(c.text), c.move) << c.text;
}

TEST(MoveEntry, ValidateMoveChecksOwnershipOnlyFirstFailureWins) {
  HeadlessGame s;
  NewGame(s.context());
  struct Case {
    std::string_view text;
    std::uint8_t side;
    std::string_view message;
  } cases[] = {
      {"E2E4", 1, ""},
      {"G1F3", 1, ""},
      {"E7E5", 1, kNotYourTurn},
      {"E7E5", 0, ""},
      {"E2E4", 0, kNotYourTurn},
      {"E2E2", 1, kOwnPiece},     // the destination holds the mover's own pawn
      {"A1A2", 1, kOwnPiece},     // own-piece is tested before the turn
      {"A1A2", 0, kNotYourTurn},  // ... and only for the side to move
      {"E3E4", 1, kNoPiece},
      {"E3E4", 0, kNoPiece},
      {"E2E9", 1, kNotOnBoard},
      {"I2E4", 1, kNotOnBoard},
      {"02E4", 1, kNotOnBoard},
      {"E-E4", 1, kNotOnBoard},
      {"HELO", 1, kNotOnBoard},
      {"E0E4", 1, kNotOnBoard},
      {"D1D8", 1, ""},  // the queen may jump both rows of pawns and take the queen
      {"D8D1", 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ValidateMove(s.game(), ParseMove(c.text), c.side), c.message)
        << c.text << " side " << int(c.side);
}

TEST(MoveEntry, AMoveTheHistoryHasNoRoomForIsRefused) {
  HeadlessGame s;
  NewGame(s.context());
  GameState& game = s.game();
  game.moveNumber = 150;
  game.whiteToMove = 0;
  EXPECT_EQ(ValidateMove(game, ParseMove("E7E5"), 0), "");  // Black's half of move 150 fits
  game.moveNumber = 151;
  game.whiteToMove = 1;
  EXPECT_EQ(ValidateMove(game, ParseMove("E2E4"), 1), kRecordFull);
  game.whiteToMove = 0;  // FLIP at the end does not make room either
  EXPECT_EQ(ValidateMove(game, ParseMove("E7E5"), 0), kRecordFull);
  // The ownership checks still come first.
  EXPECT_EQ(ValidateMove(game, ParseMove("E2E4"), 0), kNotYourTurn);
  EXPECT_EQ(ValidateMove(game, ParseMove("HELO"), 0), kNotOnBoard);
}

TEST(BaseName, IsTheTextBeforeTheLastPointCutToEightCharacters) {
  struct Case {
    std::string_view name, base;
  } cases[] = {{"GAME.RL", "GAME"},
               {"GAME.OLD.RL", "GAME.OLD"},
               {"LONGERNAME.RL", "LONGERNA"},
               {"NOPOINT", "NOPOINT"},
               {"TENLETTERS", "TENLETTE"},
               {"", ""},
               {".RL", ""},
               {"a.b", "a"}};
  for (const auto& c : cases) EXPECT_EQ(BaseName(c.name), c.base) << c.name;
}

}  // namespace
}  // namespace rookline::game
