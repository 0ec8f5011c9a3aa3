/*
 * Checks that a regular file opens, directly or through a link, and that a directory, a device or
 * a pipe gives an error instead. SetUp() puts one of each into a scratch directory. The fixture's
 * open() tries a name with one kind of access, checks that descriptor and error agree, closes the
 * file and returns the error for the test to judge.
 */
#include "platform/system/PlainFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/OpensWithoutWaiting.h"
#include "support/ScratchDirectory.h"

namespace rookline::platform {
namespace {

namespace fs = std::filesystem;
using testing::OpensWithoutWaiting;

class PlainFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The unnamed stream closes at the end of this statement, so the five bytes are in the file
    // before a test opens it.
    std::ofstream(dir_ / "plain.txt", std::ios::binary) << "hello";
    fs::create_symlink(dir_ / "plain.txt", dir_ / "link.txt");
    fs::create_directory(dir_ / "SUB");
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    // A link to an existing device needs no special rights, unlike making a device node.
    fs::create_symlink("/dev/null", dir_ / "device");
  }
  // What opening gives: the error, or success when it is empty.
  std::error_code open(const std::string& name, FileAccess access) {
    std::error_code error;
    const int fd = OpenPlainFile(dir_ / name, access, error);
    if (fd >= 0) {
      EXPECT_FALSE(error);
      EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "the file reads as usual, waiting";
      ::close(fd);
    } else {
      EXPECT_TRUE(error) << name;
    }
    return error;
  }
  testing::ScratchDirectory scratch_{"rookline-plain"};
  const fs::path& dir_ = scratch_.path();
};

TEST_F(PlainFileTest, OpensPlainFilesAndLinksToThem) {
  for (const auto access : {FileAccess::Read, FileAccess::ReadWrite, FileAccess::CreateReadWrite})
    for (const char* name : {"plain.txt", "link.txt"})
      EXPECT_FALSE(open(name, access)) << name;
  EXPECT_EQ(fs::file_size(dir_ / "plain.txt"), 0u) << "creating empties the file";
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt")) << "and leaves the link a link";
  EXPECT_FALSE(open("new.txt", FileAccess::CreateReadWrite));
  EXPECT_TRUE(fs::is_regular_file(dir_ / "new.txt"));
  EXPECT_EQ(open("absent.txt", FileAccess::Read), std::errc::no_such_file_or_directory);
  // Write access alone creates nothing; new.txt above came from CreateReadWrite.
  EXPECT_EQ(open("absent.txt", FileAccess::ReadWrite), std::errc::no_such_file_or_directory);
}

TEST_F(PlainFileTest, RefusesAnythingElseWithoutWaitingOrOpeningIt) {
  for (const auto access : {FileAccess::Read, FileAccess::ReadWrite, FileAccess::CreateReadWrite}) {
    EXPECT_EQ(open("SUB", access), std::errc::is_a_directory);
    EXPECT_EQ(open("device", access), std::errc::not_supported);
    std::error_code error;
    // Nothing holds the pipe's other end, so an ordinary open for reading would wait for a writer.
    EXPECT_TRUE(OpensWithoutWaiting(dir_ / "fifo", [&] { error = open("fifo", access); }));
    EXPECT_EQ(error, std::errc::not_supported);
  }
  std::FILE* stream = nullptr;
  std::error_code error;
  EXPECT_TRUE(OpensWithoutWaiting(dir_ / "fifo", [&] {
    stream = OpenPlainFileStream(dir_ / "fifo", FileAccess::Read, error);
  }));
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(error, std::errc::not_supported);
}

TEST_F(PlainFileTest, StreamsReadWhatTheFileHolds) {
  std::error_code error;
  std::FILE* stream = OpenPlainFileStream(dir_ / "link.txt", FileAccess::Read, error);
  ASSERT_NE(stream, nullptr) << error.message();
  // Eight zeroed bytes leave three after "hello", which end the string for the comparison below.
  // Asking for eight and getting five also shows that the file ends there.
  char text[8] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, stream), 5u);
  EXPECT_STREQ(text, "hello");
  std::fclose(stream);
}

}  // namespace
}  // namespace rookline::platform
