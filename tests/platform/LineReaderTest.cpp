/*
 * Writes small files byte for byte and reads them back, to check that line ends, cutting and the
 * end of a file come out the same wherever a block stops. The fixture's put() fills a file in a
 * scratch directory, and lines() opens it with a new reader and drains it. The results are
 * compared with written lists or, for random text, with what TextReader gives. The last test
 * covers paths that must not open.
 */
#include "platform/system/LineReader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <random>

#include "platform/system/FileServices.h"
#include "support/ScratchDirectory.h"

namespace rookline::platform {
namespace {

namespace fs = std::filesystem;

class LineReaderTest : public ::testing::Test {
 protected:
  void put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::vector<std::string> lines(const std::string& name, std::size_t longest, std::size_t block) {
    LineReader reader(longest, block);
    EXPECT_TRUE(reader.open(dir_, name));
    std::vector<std::string> lines;
    while (const auto line = reader.nextLine()) lines.emplace_back(*line);
    // nextLine() also gives nothing after a failed open, so the end of the loop alone does not
    // prove that the file was read.
    EXPECT_FALSE(reader.failed()) << reader.error().message();
    EXPECT_FALSE(reader.nextLine()) << "nothing comes after the end";
    return lines;
  }
  testing::ScratchDirectory scratch_{"rookline-lines"};
  // Members are initialised in the order they are declared, so scratch_ has to stay above this
  // reference.
  const fs::path& dir_ = scratch_.path();
};

TEST_F(LineReaderTest, ReadsLinesWithAnyLineEndCutToTheLongestWhateverTheBlocks) {
  put("mixed.txt", "one\r\ntwo\nthree\rfour is a long line\r\n\r\nlast");
  // With a longest of 7, the fourth line keeps "four is" and the rest is dropped up to its CR LF,
  // not given as another line.
  const std::vector<std::string> expected{"one", "two", "three", "four is", "", "last"};
  // Blocks of one byte split every CR LF and every long line.
  for (const std::size_t block : {1, 2, 3, 5, 8, 64, 1 << 20})
    EXPECT_EQ(lines("mixed.txt", 7, block), expected) << "block " << block;
}

TEST_F(LineReaderTest, EndsOfFiles) {
  // CR LF is one line end, but LF CR is two, and CR CR LF is a lone CR and then a pair. A line end
  // that closes the file starts no further line.
  const struct {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"\r", {""}},
      {"\r\n", {""}},
      {"\n\r", {"", ""}},
      {"\r\r\n", {"", ""}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"toolongline", {"too"}},
      {"toolongline\r", {"too"}},
      {"toolongline\r\nx", {"too", "x"}},
  };
  for (const auto& c : cases) {
    put("f.txt", c.bytes);
    for (const std::size_t block : {1, 2, 4096})
      EXPECT_EQ(lines("f.txt", 3, block), c.lines) << "\"" << c.bytes << "\", block " << block;
  }
}

// Any text, any longest line and any block size give the lines TextReader
// gives, one line end or another, cut or not.
TEST_F(LineReaderTest, GivesTheLinesTextReaderGives) {
  std::mt19937 random(33);
  // Four of the six characters are line ends, so runs of them, and pairs split between blocks,
  // come up often.
  const std::string alphabet = "ab\r\n\r\n";
  for (int round = 0; round < 300; ++round) {
    std::string text(random() % 200, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    put("r.txt", text);
    const std::size_t longest = 1 + random() % 20;
    TextReader reference;
    ASSERT_TRUE(reference.open(dir_, "r.txt"));
    std::vector<std::string> expected;
    while (!reference.atEndOfFile()) expected.push_back(reference.readTextLine(longest));
    EXPECT_EQ(lines("r.txt", longest, 1 + random() % 16), expected) << text;
  }
}

TEST_F(LineReaderTest, OpeningAMissingFileADirectoryOrAPipeFailsWithTheReason) {
  LineReader reader(80);
  EXPECT_FALSE(reader.open(dir_, "absent.pgn"));
  EXPECT_EQ(reader.error(), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(reader.nextLine());
  fs::create_directory(dir_ / "SUB");
  EXPECT_FALSE(reader.open(dir_, "SUB"));
  EXPECT_EQ(reader.error(), std::errc::is_a_directory);
  ASSERT_EQ(mkfifo((dir_ / "PIPE").c_str(), 0600), 0);
  EXPECT_FALSE(reader.open(dir_, "PIPE")) << "a pipe would block";
  EXPECT_FALSE(reader.open(dir_, "../x.pgn"));
}

}  // namespace
}  // namespace rookline::platform
