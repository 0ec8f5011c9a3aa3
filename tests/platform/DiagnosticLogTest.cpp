// The diagnostic log file: appended to, stamped by the clock, one line an
// event, and opened only where a plain file is.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/event/Clock.h"
#include "platform/system/DiagnosticLog.h"
#include "support/FakeClock.h"

namespace rookline::platform {

using ::rookline::testing::FakeClock;
namespace {

namespace fs = std::filesystem;

// Gives a test a fresh directory of its own and removes it, with everything in it, when the test's
// scope ends.
struct LogDirectory {
  LogDirectory() {
    // The pattern is a named, writable string because mkdtemp replaces the six X's in its buffer;
    // a literal could not be passed.
    std::string pattern = (fs::temp_directory_path() / "rookline-log-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~LogDirectory() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DiagnosticLog, AppendsStampedLinesToAPrivateFile) {
  LogDirectory dir;
  const fs::path file = dir.path / "rookline.log";
  { std::ofstream(file) << "earlier run\n"; }
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  // The stamp expected below is 2024-06-11 15:04:05.12: the fourth number, 2, does not show in it,
  // and the last is hundredths of a second.
  FakeClock clock({2024, 6, 11, 2, 15, 4, 5, 12});
  std::string error;
  auto log = FileLog::open(file, clock, error);
  ASSERT_TRUE(log) << error;
  log->note("modem: dial \"555-1234\"");
  clock.advance(std::chrono::milliseconds(1500));
  log->note("a\x1b[2Jb\r\nc\xff");
  EXPECT_EQ(log->problem(), "");
  const std::string pid = std::to_string(::getpid());
  EXPECT_EQ(Read(file),
            "earlier run\n"
            "2024-06-11 15:04:05.12 rookline[" +
                pid +
                "] modem: dial \"555-1234\"\n"
                "2024-06-11 15:04:06.62 rookline[" +
                pid + "] a?[2Jb??c?\n");

  const fs::path fresh = dir.path / "new.log";
  ASSERT_TRUE(FileLog::open(fresh, clock, error)) << error;
  struct stat status {};
  ASSERT_EQ(::stat(fresh.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(DiagnosticLog, OpensNothingButAPlainFile) {
  LogDirectory dir;
  FakeClock clock;
  const fs::path target = dir.path / "target";
  { std::ofstream(target) << "keep\n"; }
  // The link leads to a plain file that could be appended to, so the refusal is for the link
  // itself; the last check shows the target unchanged.
  fs::create_symlink(target, dir.path / "link");
  ASSERT_EQ(::mkfifo((dir.path / "fifo").c_str(), 0600), 0);
  struct Case {
    fs::path path;
    std::string reason;
  } cases[] = {
      {dir.path / "link", "a symbolic link"},
      // Opened without waiting for a reader, which there is none of.
      {dir.path / "fifo", "No such device or address"},
      {dir.path, "Is a directory"},
      {"/dev/null", "not a plain file"},
      {dir.path / "missing" / "log", "No such file or directory"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(FileLog::open(c.path, clock, error)) << c.path;
    EXPECT_EQ(error, c.path.string() + ": " + c.reason);
  }
  EXPECT_EQ(Read(target), "keep\n");
}

TEST(DiagnosticLog, LogTextIsOneLineOfPrintableText) {
  EXPECT_EQ(LogText("plain text"), "plain text");
  EXPECT_EQ(LogText("tab\there\nnext\x7f"), "tab?here?next?");
  const std::string endless(5000, 'x');
  // 5000 characters are cut to the first 1000 and "..." is added after them, so the result is 1003
  // long.
  EXPECT_EQ(LogText(endless), std::string(1000, 'x') + "...");
}

}  // namespace
}  // namespace rookline::platform
