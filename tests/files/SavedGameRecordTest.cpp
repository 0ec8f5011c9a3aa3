#include <gtest/gtest.h>

#include <functional>

#include "files/RecordBytes.h"
#include "files/SavedGameRecord.h"

namespace rookline::files {
namespace {

using game::GameState;
using test::RecordBytes;

// A game in the middle: White to move at move 12, a capture in the history,
// names and dates at their longest.
GameState midGame() {
  GameState g;
  for (auto& file : g.board) file.fill({game::EmptyGlyph, 0});
  g.at(5, 1) = {game::KingGlyph, 1};
  g.at(5, 8) = {game::KingGlyph, 0};
  g.at(4, 5) = {game::QueenGlyph, 0};
  g.at(1, 2) = {game::PawnGlyph, 1};
  g.whiteToMove = 1;
  g.moveNumber = 12;
  g.startDate = "03/07/91";
  g.lastMoveDate = "03/08/91";
  g.whiteName = "Wilhelmina Steinitz.";  // 20 characters
  g.blackName = "B";
  g.saveFileName = "KEEP.RL";
  for (int n = 1; n < 12; ++n) {
    g.history[std::size_t(n)].white = {5, 2, 5, 4, {game::EmptyGlyph, 0}};
    g.history[std::size_t(n)].black = {4, 7, 4, 5, {game::PawnGlyph, 1}};
  }
  return g;
}

TEST(SavedGameRecord, EncodesEachFieldAtItsOffset) {
  const GameState g = midGame();
  RecordBytes expected;
  expected.text(0, "03/07/91")
      .text(9, "03/08/91")
      .text(3169, "Wilhelmina Steinitz.")
      .text(3190, "B");
  for (int file = 1; file <= 8; ++file)
    for (int rank = 1; rank <= 8; ++rank) expected.square(file, rank, 249, 0);
  expected.square(5, 1, 43, 1).square(5, 8, 43, 0).square(4, 5, 15, 0).square(1, 2, 6, 1);
  expected.byte(146, 1).word(147, 12);
  for (int n = 1; n < 12; ++n)
    expected.half(n, false, 5, 2, 5, 4, 249, 0).half(n, true, 4, 7, 4, 5, 6, 1);
  const SavedGameRecord record = EncodeSavedGame(g);
  EXPECT_EQ(std::string(record.begin(), record.end()), expected.str());
}

TEST(SavedGameRecord, LongTextsAreCutAndNegativeWordsAreLittleEndian) {
  GameState g = midGame();
  g.whiteName = std::string(30, 'w');
  g.startDate = "12/31/1999";
  g.moveNumber = -2;  // never played, but the word layout must still hold
  const SavedGameRecord record = EncodeSavedGame(g);
  EXPECT_EQ(record[3169], 20);
  EXPECT_EQ(record[3169 + 20], 'w');
  EXPECT_EQ(record[3190], 1) << "the black name's length byte follows the 20 cells";
  EXPECT_EQ(record[0], 8);
  EXPECT_EQ(std::string(record.begin() + 1, record.begin() + 9), "12/31/19");
  EXPECT_EQ(record[147], 0xFE);
  EXPECT_EQ(record[148], 0xFF);
}

TEST(SavedGameRecord, RoundTripKeepsTheGameAndTheSaveFileName) {
  const GameState saved = midGame();
  GameState loaded;  // a new-game-like state with another save name
  loaded.saveFileName = "OTHER.RL";
  ASSERT_TRUE(DecodeSavedGame(EncodeSavedGame(saved), loaded));
  EXPECT_EQ(loaded.board, saved.board);
  EXPECT_EQ(loaded.history, saved.history);
  EXPECT_EQ(loaded.moveNumber, 12);
  EXPECT_EQ(loaded.whiteToMove, 1);
  EXPECT_EQ(loaded.startDate, saved.startDate);
  EXPECT_EQ(loaded.lastMoveDate, saved.lastMoveDate);
  EXPECT_EQ(loaded.whiteName, saved.whiteName);
  EXPECT_EQ(loaded.blackName, "B");
  EXPECT_EQ(loaded.saveFileName, "OTHER.RL") << "the save-file name is not part of the record";
}

TEST(SavedGameRecord, BytesPastATextsLengthAreIgnored) {
  SavedGameRecord record = EncodeSavedGame(midGame());
  record[3190 + 2] = 'x';  // behind "B", inside the field
  record[9 + 1 + 7] = 'z';
  record[9] = 5;  // last-move date cut to "03/08"
  GameState loaded;
  ASSERT_TRUE(DecodeSavedGame(record, loaded));
  EXPECT_EQ(loaded.blackName, "B");
  EXPECT_EQ(loaded.lastMoveDate, "03/08");
}

// After Black's 150th move the record is full: move 151, White to move, a
// state the program reaches and so may save. FLIP can then pass the turn.
TEST(SavedGameRecord, AFullMoveRecordLoads) {
  for (int side : {1, 0}) {
    SavedGameRecord record = EncodeSavedGame(midGame());
    record[146] = std::uint8_t(side);
    record[147] = 151;
    record[148] = 0;
    GameState loaded;
    ASSERT_TRUE(DecodeSavedGame(record, loaded)) << side;
    EXPECT_EQ(loaded.moveNumber, 151);
  }
}

TEST(SavedGameRecord, RecordsThatWouldBreakTheGameAreRefusedAndChangeNothing) {
  using Patch = std::function<void(SavedGameRecord&)>;
  const auto set = [](std::size_t at, int value) {
    return Patch([=](SavedGameRecord& r) { r[at] = std::uint8_t(value); });
  };
  const auto word = [](std::size_t at, int value) {
    return Patch([=](SavedGameRecord& r) {
      r[at] = std::uint8_t(value & 0xFF);
      r[at + 1] = std::uint8_t((value >> 8) & 0xFF);
    });
  };
  const std::size_t a1 = 18, e4 = 18 + 4 * 16 + 3 * 2;
  const std::size_t move3 = 149 + 3 * 20, move20 = 149 + 20 * 20;
  struct Case {
    const char* what;
    Patch patch;
  } cases[] = {
      {"start date longer than 8", set(0, 9)},
      {"last-move date length 255", set(9, 255)},
      {"white name longer than 20", set(3169, 21)},
      {"black name longer than 20", set(3190, 200)},
      {"side to move 2", set(146, 2)},
      {"side to move 255", set(146, 255)},
      {"move number 0", word(147, 0)},
      {"move number -1", word(147, -1)},
      {"move number 152", word(147, 152)},
      {"move number 32767", word(147, 32767)},
      {"a square with glyph 0", set(a1, 0)},
      {"a square holding the frame code", set(e4, 0x18)},
      {"a square holding a colour code", set(e4, 0x9E)},
      {"a piece of side 2", set(a1 + 1, 2)},
      {"an empty square of side 1", set(e4 + 1, 1)},
      {"from file 9", word(move3, 9)},
      {"from rank -1", word(move3 + 2, -1)},
      {"to file 0 in a played half-move", word(move3 + 4, 0)},
      {"to rank 300", word(move3 + 16, 300)},
      {"black to rank 9", word(move3 + 16, 9)},
      {"a played half-move took a glyph 0", set(move3 + 8, 0)},
      {"a played half-move took a side-3 piece", set(move3 + 9, 3)},
      {"an unplayed half-move with to file 9", word(move20 + 4, 9)},
      {"an unplayed half-move with from rank -3", word(move20 + 2, -3)},
      // Entry 0 is never played and stays zero.
      {"history entry 0 played by White", word(149, 2)},
      {"history entry 0 played by Black", word(149 + 10, 5)},
      {"history entry 0 holding a square", set(149 + 8, 249)},
      // Texts go to the other station in the status panel and the move
      // list: a frame code would end the frame there, a colour code change
      // its colours, a control move its cursor or ring its bell.
      {"a white name holding the frame code", set(3169 + 5, 0x18)},
      {"a black name holding the white colour code", set(3190 + 1, 0x9E)},
      {"a white name holding the black colour code", set(3169 + 20, 0x9D)},
      {"a start date holding a bell", set(0 + 3, 0x07)},
      {"a start date holding a backspace", set(0 + 1, 0x08)},
      {"a last-move date holding a carriage return", set(9 + 8, 0x0D)},
      {"a last-move date holding a line feed", set(9 + 4, 0x0A)},
      {"a black name holding an escape", set(3190 + 1, 0x1B)},
      {"a white name holding a zero byte", set(3169 + 2, 0x00)},
  };
  const SavedGameRecord good = EncodeSavedGame(midGame());
  GameState goodLoaded;
  ASSERT_TRUE(DecodeSavedGame(good, goodLoaded)) << "the unpatched record loads";
  for (const Case& c : cases) {
    SavedGameRecord bad = good;
    c.patch(bad);
    ASSERT_NE(bad, good) << c.what << ": the patch changes the record";
    GameState current;
    current.whiteName = "Current";
    current.moveNumber = 7;
    current.saveFileName = "NOW.RL";
    const SavedGameRecord before = EncodeSavedGame(current);
    EXPECT_FALSE(DecodeSavedGame(bad, current)) << c.what;
    EXPECT_EQ(EncodeSavedGame(current), before) << c.what << ": the current game stays";
    EXPECT_EQ(current.saveFileName, "NOW.RL") << c.what;
  }
}

TEST(SavedGameRecord, AnUnplayedHalfMoveMayHoldAnything) {
  // Only a from file of 0 marks a half-move as not played; its other words
  // stay within the board's numbering and its square is never put back.
  SavedGameRecord record = EncodeSavedGame(midGame());
  const std::size_t move20 = 149 + 20 * 20;
  record[move20 + 6] = 8;
  record[move20 + 8] = 0x18;
  GameState loaded;
  EXPECT_TRUE(DecodeSavedGame(record, loaded));
}

}  // namespace
}  // namespace rookline::files
