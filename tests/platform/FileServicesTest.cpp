/*
 * Checks the file layer against real files in a scratch directory: reading lines, replacing or
 * creating whole files, fixed-size records, listings and eight-plus-three names. The fixture
 * writes raw bytes and reads them back without the code under test, so a fault in a reader cannot
 * hide one in a writer. Failures matter as much as successes: after a refused call the tests look
 * at the reason, at what was there before, and at whether a temporary file was left. Names that
 * lead out of the directory must be refused.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "platform/system/FileServices.h"
#include "support/Immutable.h"
#include "support/ScratchDirectory.h"

namespace rookline::platform {
namespace {

namespace fs = std::filesystem;

class FileServicesTest : public ::testing::Test {
 protected:
  void put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string get(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
      names.push_back(entry.path().filename().string());
    // A directory is iterated in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }
  testing::ScratchDirectory scratch_{"rookline-files"};
  // Refers into scratch_, so it must stay declared after it: members are initialised in the order
  // of declaration.
  const fs::path& dir_ = scratch_.path();
};

TEST_F(FileServicesTest, ReadsLinesWithAnyLineEndCutToTheMaximum) {
  // CR LF, LF and CR alone each end a line, and CR LF counts once. At a maximum of 7, "four is a
  // long line" gives "four is", and the rest is dropped, not returned as the next line. The last
  // line needs no line end.
  put("mixed.txt", "one\r\ntwo\nthree\rfour is a long line\r\n\r\nlast");
  TextReader reader;
  ASSERT_TRUE(reader.open(dir_, "mixed.txt"));
  std::vector<std::string> lines;
  while (!reader.atEndOfFile()) lines.push_back(reader.readTextLine(7));
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four is", "", "last"}));
  EXPECT_EQ(reader.readTextLine(10), "") << "reading past the end gives empty lines";
  EXPECT_FALSE(reader.failed());
}

TEST_F(FileServicesTest, OpeningAMissingFileOrADirectoryFailsWithTheReason) {
  TextReader reader;
  EXPECT_FALSE(reader.open(dir_, "absent.cfg"));
  EXPECT_EQ(reader.error(), std::errc::no_such_file_or_directory);
  fs::create_directory(dir_ / "SUB");
  EXPECT_FALSE(reader.open(dir_, "SUB"));
  EXPECT_EQ(reader.error(), std::errc::is_a_directory);
  ASSERT_EQ(mkfifo((dir_ / "PIPE").c_str(), 0600), 0);
  EXPECT_FALSE(reader.open(dir_, "PIPE")) << "a pipe would block the station";
  RecordFile records;
  EXPECT_FALSE(records.create(dir_, "PIPE", 5));
  EXPECT_FALSE(records.open(dir_, "SUB", 5));
  // This file really exists one level above SUB, so "../x.txt" is refused for its form and not
  // because nothing is there.
  put("x.txt", "ok\r\n");
  for (const char* name : {"../x.txt", "", ".", "..", "a/b", "a\\b"}) {
    EXPECT_FALSE(reader.open(dir_ / "SUB", name)) << name;
    EXPECT_FALSE(IsPlainFileName(name)) << name;
  }
}

TEST_F(FileServicesTest, WritesLinesWithCrLfReplacingTheOldFileInOneStep) {
  put("rookline.cfg", "old content that is longer than the new one\r\n");
  // Mode 0640 is set on the old file and expected on the new one: a replacement keeps the
  // permissions of what it replaces.
  fs::permissions(dir_ / "rookline.cfg",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::error_code error;
  ASSERT_TRUE(WriteTextFile(dir_, "rookline.cfg", {"1", "2400", "T", "", "2", "14"}, error))
      << error.message();
  EXPECT_EQ(get("rookline.cfg"), "1\r\n2400\r\nT\r\n\r\n2\r\n14\r\n");
  EXPECT_EQ(names(), std::vector<std::string>{"rookline.cfg"}) << "no temporary file is left";
  EXPECT_EQ(fs::status(dir_ / "rookline.cfg").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(FileServicesTest, AFailedReplaceLeavesWhatWasThereAndNoTemporaryFile) {
  // A directory with something in it cannot be replaced by a file, which makes the replacement
  // fail after the name itself has been accepted.
  fs::create_directory(dir_ / "TARGET");
  put("TARGET/keep", "x");
  std::error_code error;
  EXPECT_FALSE(ReplaceFile(dir_, "TARGET", "new", error));
  EXPECT_TRUE(error);
  EXPECT_EQ(names(), std::vector<std::string>{"TARGET"});
  EXPECT_EQ(get("TARGET/keep"), "x");
  EXPECT_FALSE(ReplaceFile(dir_, "../escape", "new", error));
  EXPECT_EQ(error, std::errc::invalid_argument);
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "escape"));
  EXPECT_FALSE(ReplaceFile(dir_ / "missing-dir", "x", "new", error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

// A new file is written whole under a free name; whatever has the name
// already (a file, a directory, a dangling link) stays as it was.
TEST_F(FileServicesTest, WriteNewFileNeverReplacesWhatHasTheName) {
  std::error_code error;
  EXPECT_TRUE(WriteNewFile(dir_, "NEW.RL", "new", error)) << error.message();
  EXPECT_EQ(get("NEW.RL"), "new");
  put("OLD.RL", "old");
  fs::create_directory(dir_ / "DIR.RL");
  // A write that followed this link would create "nowhere"; the check below that it does not exist
  // catches that.
  fs::create_symlink(dir_ / "nowhere", dir_ / "LINK.RL");
  for (const char* taken : {"OLD.RL", "DIR.RL", "LINK.RL", "NEW.RL"}) {
    EXPECT_FALSE(WriteNewFile(dir_, taken, "other", error)) << taken;
    EXPECT_EQ(error, std::errc::file_exists) << taken;
  }
  EXPECT_EQ(get("OLD.RL"), "old");
  EXPECT_EQ(get("NEW.RL"), "new");
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
  EXPECT_EQ(names(), (std::vector<std::string>{"DIR.RL", "LINK.RL", "NEW.RL", "OLD.RL"}))
      << "no temporary file is left";
  EXPECT_FALSE(WriteNewFile(dir_, "../escape", "new", error));
  EXPECT_EQ(error, std::errc::invalid_argument);
}

TEST_F(FileServicesTest, RecordFilesReadAndWriteWholeRecordsOnly) {
  const std::vector<std::uint8_t> a(5, 0xA1), b(5, 0xB2);
  RecordFile file;
  ASSERT_TRUE(file.create(dir_, "GAME.RL", 5));
  EXPECT_TRUE(file.writeRecord(a));
  EXPECT_TRUE(file.writeRecord(b));
  EXPECT_FALSE(file.writeRecord(std::vector<std::uint8_t>(4))) << "only whole records";
  EXPECT_TRUE(file.close());
  EXPECT_EQ(fs::file_size(dir_ / "GAME.RL"), 10u);

  ASSERT_TRUE(file.open(dir_, "GAME.RL", 5));
  std::vector<std::uint8_t> got(5);
  EXPECT_TRUE(file.readRecord(got));
  EXPECT_EQ(got, a);
  // The read moved the position to byte 5, so this write covers bytes 5 to 9, where b was. The
  // position is then 10, the end, and the next read fails. All ten bytes are now 0xA1.
  EXPECT_TRUE(file.writeRecord(a)) << "overwrites the second record";
  EXPECT_FALSE(file.readRecord(got));
  file.close();
  EXPECT_EQ(get("GAME.RL"), std::string(10, char(0xA1)));

  put("SHORT.RL", "abcdefg");  // one record and two bytes
  ASSERT_TRUE(file.open(dir_, "SHORT.RL", 5));
  EXPECT_TRUE(file.readRecord(got));
  // Seven bytes hold one record of 5; the 2 left over are reported as a failure and not as a short
  // record.
  EXPECT_FALSE(file.readRecord(got));
  file.close();

  EXPECT_FALSE(file.open(dir_, "NONE.RL", 5));
  EXPECT_TRUE(file.create(dir_, "SHORT.RL", 5)) << "creating empties an existing file";
  file.close();
  EXPECT_EQ(fs::file_size(dir_ / "SHORT.RL"), 0u);
}

TEST_F(FileServicesTest, ARecordFileThatCannotBeWrittenDoesNotOpen) {
  put("LOCKED.RL", "abcde");
  const fs::path locked = dir_ / "LOCKED.RL";
  fs::permissions(locked, fs::perms::owner_read);
  bool immutable = false;
  // Tries the write for real instead of asking who runs the test: if the file opens despite its
  // read-only mode, as it does for root, permissions prove nothing here.
  if (std::FILE* probe = std::fopen(locked.c_str(), "r+b")) {
    std::fclose(probe);
    // Permissions do not stop these rights: make the file immutable instead.
    immutable = testing::SetImmutable(locked, true);
    if (!immutable) GTEST_SKIP() << "neither permissions nor the immutable attribute stop a write here";
  }
  RecordFile file;
  const bool opened = file.open(dir_, "LOCKED.RL", 5);
  const bool reported = bool(file.error());
  file.close();
  // The results are kept in variables and the attribute is cleared before anything is checked,
  // because an immutable file cannot be deleted and the scratch directory could not be cleaned up.
  if (immutable) testing::SetImmutable(locked, false);
  EXPECT_FALSE(opened);
  EXPECT_TRUE(reported);
}

TEST_F(FileServicesTest, ListingShowsPlainFilesAndSubdirectoriesWithEightPlusThreeNames) {
  for (const char* name : {"GAME1.RL", "notes.txt", ".hidden", "toolongname.txt", "a.b.c", "x.rlxx",
                           "with space", "NOEXT"})
    put(name, "x");
  fs::create_directory(dir_ / "SAVES");
  fs::create_directory(dir_ / ".git");
  fs::create_symlink(dir_ / "GAME1.RL", dir_ / "LINK.RL");
  fs::create_symlink(dir_ / "gone", dir_ / "BROKEN.RL");
  std::vector<DirectoryEntry> entries;
  std::error_code error;
  ASSERT_TRUE(ListDirectory(dir_, entries, error));
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  // A link to a plain file is listed as a file, and a dangling one is left out, as are hidden
  // names and those too long for eight plus three. Capitals sort before small letters, so
  // notes.txt comes last.
  EXPECT_EQ(entries, (std::vector<DirectoryEntry>{{"GAME1.RL", false},
                                                  {"LINK.RL", false},
                                                  {"NOEXT", false},
                                                  {"SAVES", true},
                                                  {"notes.txt", false}}));
  EXPECT_FALSE(ListDirectory(dir_ / "absent", entries, error));
  EXPECT_TRUE(error);
  // The vector still held the five entries of the first listing, so a failed call must empty it.
  EXPECT_TRUE(entries.empty());
}

TEST(IsDosName, WhichNamesAreEightPlusThree) {
  // Letters of either case will do, with up to eight characters and up to three after one dot. A
  // dot needs something on both sides: "A." and ".A" both fail.
  struct Case {
    const char* name;
    bool dos;
  } cases[] = {{"A", true},       {"ABCDEFGH.IJK", true}, {"game.rl", true}, {"ABCDEFGHI", false},
               {"A.ABCD", false}, {"A.", false},          {".A", false},     {"A.B.C", false},
               {"A B", false},    {"A*B", false},         {"a+b.x", false},  {"caf\xc3\xa9", false},
               {"", false},       {"$MONEY.~1", true}};
  for (const Case& c : cases) EXPECT_EQ(IsDosName(c.name), c.dos) << c.name;
}

TEST(ParseFileName, FollowsTheEightPlusThreeRules) {
  struct Case {
    const char* text;
    const char* parsed;
  } cases[] = {{"*.rl", "????????RL "},
               {"game.rl", "GAME    RL "},
               {"*", "????????   "},
               {"*.*", "???????????"},
               {"a*b.x*", "A???????X??"},
               {"?x.r?", "?X      R? "},
               {"toolongname.text", "TOOLONGNTEX"},
               {"c:game.rl", "GAME    RL "},
               {"  x", "X          "},
               {"", "           "},
               {"name.ext/more", "NAME    EXT"},
               {"a.b.c", "A       B  "},
               {"ab cd.x", "AB         "},
               {".rl", "        RL "}};
  for (const Case& c : cases) EXPECT_EQ(ParseFileName(c.text), c.parsed) << c.text;
}

TEST_F(FileServicesTest, CurrentDirectoryIsAbsolute) {
  const std::string path = CurrentDirectory(dir_);
  EXPECT_TRUE(fs::path(path).is_absolute());
  // Compares which directory the paths lead to and not their spelling, so a link on the way to the
  // scratch directory does no harm.
  EXPECT_TRUE(fs::equivalent(path, dir_));
}

}  // namespace
}  // namespace rookline::platform
