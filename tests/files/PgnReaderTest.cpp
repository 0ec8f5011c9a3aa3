/*
 * Checks the reader by giving it PGN text and comparing the tags, main-line moves, result or error
 * that come back. Most tests pass a whole text to ReadPgnText and look at failed() first, since
 * either a game or an error with its place is expected. Two tests drive a PgnReader line by line
 * instead, to see its state between lines. Several cases use the reader's own limits, such as
 * kLongestLine, so they follow those constants when they change.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/PgnReader.h"

namespace rookline::files {
namespace {

// Keeps just the move text and drops places and comments, so a whole main line can be compared
// with one list in a single check.
std::vector<std::string> Moves(const PgnGame& game) {
  std::vector<std::string> moves;
  for (const PgnMoveText& move : game.moves) moves.push_back(move.san);
  return moves;
}

using Sans = std::vector<std::string>;

// Three rules meet here: the first of two tags with the same name wins, a backslash in a tag value
// escapes a quote or another backslash, and the 1-0 ends the reading, so the second game adds
// neither a tag nor a move.
TEST(PgnReader, ReadsTheTagsAndTheMainLineOfTheFirstGame) {
  const PgnReader reader = ReadPgnText(
      "[Event \"Paris \\\"Opera\\\" \\\\ 1858\"]\n"
      "[White \"Morphy, Paul\"]\n"
      "[White \"a second White tag is not read\"]\n"
      "\n"
      "1. e4 e5 2. Nf3 d6 1-0\n"
      "\n"
      "[Event \"the second game\"]\n"
      "1. d4 *\n");
  ASSERT_FALSE(reader.failed()) << reader.error();
  const PgnGame& game = reader.game();
  // Asserted rather than expected because tags[1] is indexed below. The count is two: Event and
  // the first White.
  ASSERT_EQ(game.tags.size(), 2u);
  EXPECT_EQ(*game.tag("Event"), "Paris \"Opera\" \\ 1858");
  EXPECT_EQ(*game.tag("White"), "Morphy, Paul");
  // An absent tag gives a null pointer, not an empty string, so a caller must test the pointer
  // before using it.
  EXPECT_EQ(game.tag("Black"), nullptr);
  EXPECT_EQ(game.tags[1].place, (PgnPlace{2, 1}));
  EXPECT_EQ(Moves(game), (Sans{"e4", "e5", "Nf3", "d6"}));
  // Lines and columns start at 1 and blank lines count. Nf3 is on the fifth line, where "1. e4 e5
  // 2. " fills columns 1 to 12, so it begins at 13.
  EXPECT_EQ(game.moves[2].place, (PgnPlace{5, 13}));
  EXPECT_EQ(game.result, "1-0");
}

// The result is compared along with the moves, because a result mark inside a variation must not
// end the game: in "(1... c5 2. Nf3 *) *" just the last star counts. A game that stops without a
// mark has an empty result and is still no error.
TEST(PgnReader, SkipsWhatIsNotAMoveOfTheMainLine) {
  struct Case {
    std::string_view label;
    std::string text;
    Sans moves;
    std::string result;
  } cases[] = {
      {"move numbers in every form",
       "1.e4 1...e5 2. Nf3 2... Nc6 3.Bb5 *",
       {"e4", "e5", "Nf3", "Nc6", "Bb5"},
       "*"},
      {"no move numbers", "e4 e5 Nf3 1/2-1/2", {"e4", "e5", "Nf3"}, "1/2-1/2"},
      {"comments, on one line and over several",
       "{opening} 1. e4 {best by test} e5 ; to the end { of the line\n2. Nf3 {a comment\n"
       "over ( two lines } d6 0-1",
       {"e4", "e5", "Nf3", "d6"},
       "0-1"},
      {"variations, nested",
       "1. e4 (1. d4 d5 (1... Nf6 2. c4) 2. c4) e5 (1... c5 2. Nf3 *) *",
       {"e4", "e5"},
       "*"},
      {"NAGs and suffix annotations",
       "1. e4! $1 e5?! $6 2. Qh5?? $4 Nc6!? *",
       {"e4", "e5", "Qh5", "Nc6"},
       "*"},
      {"glyphs run into what follows",
       "1. e4 $1e5 2. Nf3!?Nc6 ?!$2 3.Bb5 $14 *",
       {"e4", "e5", "Nf3", "Nc6", "Bb5"},
       "*"},
      {"an en passant note",
       "1. e4 a6 2. e5 d5 3. exd6 e.p. Nf6 4. d4 *",
       {"e4", "a6", "e5", "d5", "exd6", "Nf6", "d4"},
       "*"},
      {"a joined en passant note",
       "1. e4 a6 2. e5 d5 3. exd6e.p. *",
       {"e4", "a6", "e5", "d5", "exd6"},
       "*"},
      {"escaped lines, a byte order mark, CR LF line ends",
       "\xEF\xBB\xBF[Event \"x\"]\r\n% a line for another program\r\n1. e4 e5 *\r\n",
       {"e4", "e5"},
       "*"},
      {"no result before the end of the file", "1. e4 e5", {"e4", "e5"}, ""},
      {"no result before the next game's tags",
       "1. e4 e5\n[Event \"next\"]\n1. d4 *",
       {"e4", "e5"},
       ""},
      {"a game without moves", "[Event \"x\"]\n\n*\n", {}, "*"},
      {"a null move is kept for the importer to refuse",
       "1. e4 -- 2. d4 *",
       {"e4", "--", "d4"},
       "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const PgnReader reader = ReadPgnText(c.text);
    ASSERT_FALSE(reader.failed()) << reader.error();
    EXPECT_EQ(Moves(reader.game()), c.moves);
    EXPECT_EQ(reader.game().result, c.result);
  }
}

// For something left open, the place is where it was opened, not where the text ran out: the
// unclosed Site value is reported at its quote, column 7. A text without a game has no place to
// name and gives 0, 0.
TEST(PgnReader, AnErrorNamesItsLineAndColumn) {
  struct Case {
    std::string text;
    std::string error;
    PgnPlace place;
  } cases[] = {
      {"[Event \"x\"]\n[Site \"unclosed]\n",
       "the value of the tag Site has no closing quote",
       {2, 7}},
      {"[Event x]\n", "the value of the tag Event must be in quotes, on the tag's line", {1, 8}},
      {"[ \"x\"]\n", "a tag needs a name after '['", {1, 3}},
      {"[Event \"x\"\n", "the tag Event must end with ']' on its line", {1, 11}},
      {"1. e4 e5 2. @Nf3 *", "unexpected '@'", {1, 13}},
      // Columns count characters, not bytes.
      {"{é} 1. e4 é *", "unexpected U+00E9", {1, 11}},
      {"1. e4 \x01 *", "unexpected byte 0x01", {1, 7}},
      {"1. e4 e5 )", "')' closes no variation", {1, 10}},
      {"1. e4 (1. d4\nd5 (1... Nf6\n2. c4) *", "a variation opened here is never closed", {1, 7}},
      {"1. e4 {never closed\n\n", "a comment opened here is never closed", {1, 7}},
      {"1. e4 $ *", "'$' must be followed by the number of an annotation glyph", {1, 7}},
      {"1. e4 " + std::string(300, 'a') + " *", "a symbol longer than 255 characters", {1, 7}},
      {"\n\n{only a comment}\n", "the file holds no game", {0, 0}},
      {"", "the file holds no game", {0, 0}},
  };
  for (const Case& c : cases) {
    const PgnReader reader = ReadPgnText(c.text);
    ASSERT_TRUE(reader.failed()) << c.text;
    EXPECT_EQ(reader.error(), c.error) << c.text;
    EXPECT_EQ(reader.errorPlace(), c.place)
        << c.text << " gives " << reader.errorPlace().line << ":" << reader.errorPlace().column;
  }
}

TEST(PgnReader, StopsReadingAtTheFirstGamesResult) {
  PgnReader reader;
  reader.readLine("1. e4 e5 *");
  EXPECT_TRUE(reader.done());
  // Had this line been read, finish() would report a comment that is never closed, so the absence
  // of an error shows that it was ignored.
  reader.readLine("{ an unclosed comment in the next game, never read");
  reader.finish();
  EXPECT_FALSE(reader.failed());
  EXPECT_EQ(reader.game().moves.size(), 2u);
}

TEST(PgnReader, KeepsABoundedNumberOfMovesAndALineOfBoundedLength) {
  // The moves all go on one line, four bytes each, so kLongestLine must leave room for them or the
  // reader would refuse the line instead of counting.
  std::string many;
  for (std::size_t i = 0; i < PgnReader::kMostMoves + 10; ++i) many += "Nf3 ";
  const PgnReader longGame = ReadPgnText(many + "*");
  ASSERT_FALSE(longGame.failed());
  // Moves past the limit are no error. They are not stored, but moveCount() still counts them, so
  // the two numbers differ by 10 here.
  EXPECT_EQ(longGame.game().moves.size(), PgnReader::kMostMoves);
  EXPECT_EQ(longGame.moveCount(), PgnReader::kMostMoves + 10);

  PgnReader longLine;
  // Nothing but blanks, one more than allowed, so length is the sole reason to fail. The failure
  // shows at once, without finish().
  longLine.readLine(std::string(PgnReader::kLongestLine + 1, ' '));
  EXPECT_TRUE(longLine.failed());
  EXPECT_EQ(longLine.errorPlace(), (PgnPlace{1, 1}));
}

// Lines of the longest length made of what asks the reader for a place at
// every byte or two: each is read in one pass (the ctest time limit stands
// for the bound; reading them by walking the line from its start for every
// place took minutes), and the places found far along a line are right.
TEST(PgnReader, LongLinesOfPlacesAreReadInOnePass) {
  const std::size_t most = PgnReader::kLongestLine;
  // Repeats whole pieces without passing the given size: 5 bytes of "{}" give 4, never half a
  // pair.
  const auto repeated = [](std::string_view piece, std::size_t bytes) {
    std::string text;
    text.reserve(bytes);
    while (text.size() + piece.size() <= bytes) text += piece;
    return text;
  };
  // Eight bytes are set aside for "1. e4 " and a two-byte ending. The pairs start at column 7, so
  // whatever follows them stands at 7 + 2 * pairs.
  const int pairs = int((most - 8) / 2);  // the "{}" or "()" pairs on the line
  struct Case {
    std::string text;
    std::string error;  // empty: the game is read whole
    PgnPlace place;
  } cases[] = {
      // A valid game: one move, then a megabyte of empty comments.
      {"1. e4 " + repeated("{}", most - 8) + " *", "", {}},
      // Balanced variations, then a stray ')' at the end of the line.
      {"1. e4 " + repeated("()", most - 8) + ")", "')' closes no variation", {1, 7 + 2 * pairs}},
      // A comment left open at the end of a megabyte of closed ones.
      {"1. e4 " + repeated("{}", most - 8) + "{", "a comment opened here is never closed",
       {1, 7 + 2 * pairs}},
      // Accented letters in the comments count one column each.
      {"1. e4 {" + repeated("\xC3\xA9", most - 10) + "} @", "unexpected '@'",
       {1, 7 + 1 + int((most - 10) / 2) + 2}},
      // A megabyte of '(' stops at the deepest nesting kept.
      {"1. e4 " + std::string(most - 8, '('), "variations nested more than 1000 deep",
       {1, 7 + int(PgnReader::kDeepestVariation)}},
  };
  for (const Case& c : cases) {
    // Without this, a case that grew too long would fail for its length and not for the error it
    // is meant to show.
    ASSERT_LE(c.text.size(), most);
    const PgnReader reader = ReadPgnText(c.text);
    // Names the case by its first 12 bytes, as printing a line of the longest length would swamp
    // the failure message.
    const std::string start = c.text.substr(0, 12);
    if (c.error.empty()) {
      ASSERT_FALSE(reader.failed()) << start << ": " << reader.error();
      EXPECT_EQ(Moves(reader.game()), Sans{"e4"});
      EXPECT_EQ(reader.game().result, "*");
      continue;
    }
    ASSERT_TRUE(reader.failed()) << start;
    EXPECT_EQ(reader.error(), c.error) << start;
    EXPECT_EQ(reader.errorPlace(), c.place)
        << start << " gives " << reader.errorPlace().line << ":" << reader.errorPlace().column;
  }
}

// The count of columns starts again on every line.
TEST(PgnReader, ColumnsStartAgainOnEachLine) {
  // Three variations are still open at the end, and the innermost is the one reported. On the
  // second line the accented letter takes one column, which puts the last '(' at 9; counted in
  // bytes it would be 10.
  const PgnReader reader = ReadPgnText("1. e4 (d5 {\xC3\xA9} (c5) {x}\n{\xC3\xA9}(Nf3 (");
  ASSERT_TRUE(reader.failed());
  EXPECT_EQ(reader.error(), "a variation opened here is never closed");
  EXPECT_EQ(reader.errorPlace(), (PgnPlace{2, 9}));
}

TEST(PgnReader, KeepsTheCommentsThatFollowAMainLineMove) {
  // A comment belongs to the last main-line move before it, even with a variation in between.
  // Comments on the same move are joined by a space, and line breaks inside one become spaces.
  // Those before the first move, inside a variation or after ';' are not kept.
  const PgnReader reader = ReadPgnText(
      "{before any move} 1. e4 {first} {second} 1... e5 (1... c5 {in a variation}) {after\n"
      "the variation, over\n"
      "three lines} 2. Nf3 ; to the end of the line\n"
      "2... Nc6 {} 3. Bb5 {" + std::string(300, 'x') + "} *\n");
  ASSERT_FALSE(reader.failed()) << reader.error();
  const PgnGame& game = reader.game();
  ASSERT_EQ(Moves(game), (Sans{"e4", "e5", "Nf3", "Nc6", "Bb5"}));
  EXPECT_EQ(game.moves[0].comment, "first second");
  EXPECT_EQ(game.moves[1].comment, "after the variation, over three lines");
  EXPECT_EQ(game.moves[2].comment, "");
  EXPECT_EQ(game.moves[3].comment, "");
  // A comment that is too long is cut to kLongestMoveComment characters and does not fail the
  // game.
  EXPECT_EQ(game.moves[4].comment, std::string(kLongestMoveComment, 'x'));
}

}  // namespace
}  // namespace rookline::files
