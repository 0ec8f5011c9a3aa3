#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <utility>

#include "comm/Configuration.h"
#include "tui/ColourPicker.h"
#include "platform/system/EndProgram.h"
#include "support/Headless.h"
#include "support/ScratchDirectory.h"

namespace rookline::comm {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessToolkit;

constexpr std::uint8_t kDown = 0x50, kUp = 0x48;

// Counts how often a file in a directory is written whole: closed after
// writing, or put in place by a rename.
class FileWrites {
 public:
  FileWrites(const fs::path& directory, std::string name) : name_(std::move(name)) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0 || inotify_add_watch(fd_, directory.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0)
      throw std::runtime_error("cannot watch " + directory.string());
  }
  ~FileWrites() { ::close(fd_); }
  FileWrites(const FileWrites&) = delete;
  FileWrites& operator=(const FileWrites&) = delete;

  int count() {
    alignas(inotify_event) char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd_, buffer, sizeof buffer)) > 0) {
      for (const char* p = buffer; p < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        if (event->len > 0 && name_ == event->name) ++count_;
        p += sizeof(inotify_event) + event->len;
      }
    }
    return count_;
  }

 private:
  std::string name_;
  int fd_ = -1;
  int count_ = 0;
};

class ConfigurationTest : public ::testing::Test {
 protected:
  void putConfig(const std::string& bytes) {
    std::ofstream(dir_ / "rookline.cfg", std::ios::binary) << bytes;
  }
  std::string configFile() {
    std::ifstream in(dir_ / "rookline.cfg", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Enter at every field, then the given picks: item numbers 1-10. Each
  // picker starts on the side's colour, for the start values Yellow (item
  // 4) and Green (item 5).
  void answerDialog(HeadlessToolkit& m, int whiteItem, int blackItem, int whiteStart = 4,
                    int blackStart = 5) {
    m.script.keys("\r\r\r\r");
    for (const auto& [item, start] : {std::pair{whiteItem, whiteStart}, {blackItem, blackStart}}) {
      for (int i = start; i < item; ++i) m.script.extended(kDown);
      for (int i = start; i > item; --i) m.script.extended(kUp);
      m.script.key(13);
    }
  }
  testing::ScratchDirectory scratch_{"rookline-config"};
  const fs::path& dir_ = scratch_.path();
  HeadlessToolkit m_;
  CommConfig config_;
};

TEST_F(ConfigurationTest, FirstRunShowsTheNoticeAndWritesTheDialogsValues) {
  std::string notice, dialog;
  m_.script.pause(std::chrono::milliseconds(200));  // the notice's beep
  m_.script.call([&] { notice = m_.screenText(); });
  m_.script.key('x');  // dismisses the notice
  m_.script.call([&] { dialog = m_.screenText(); });
  answerDialog(m_, 1, 5);  // White, then Green
  ReadConfig(m_.toolkit, config_, dir_);

  EXPECT_EQ(configFile(), "1\r\n2400\r\nT\r\n\r\n2\r\n15\r\n");
  EXPECT_EQ(config_.whiteColour, 15);
  EXPECT_EQ(config_.blackColour, 2);
  EXPECT_TRUE(m_.script.scriptDone());

  const std::string expectedNotice =
      "\n" + std::string(34, ' ') + "ATTENTION :\n\n" + std::string(10, ' ') +
      "I see no configuration file here.  I would like you to tell\n" + std::string(9, ' ') +
      "me what COMM PORT, BAUD RATE, DIALING METHOD (Pulse or tone),\n" + std::string(9, ' ') +
      "DIALING PREFIX (what to dial before the number, if anything),\n" + std::string(22, ' ') +
      "and colors that you wish me to use.\n\n" + std::string(6, ' ') +
      "If you do not know what to enter for these things, just hit <ENTER>\n" +
      std::string(8, ' ') + "when you are asked and I will use the default values for them.";
  EXPECT_EQ(notice.substr(0, expectedNotice.size()), expectedNotice);
  EXPECT_NE(notice.find(std::string(25, ' ') + "Strike any key to continue..."), std::string::npos);

  // The dialog as the port field opens: the heading and the port shown.
  EXPECT_NE(dialog.find("  Entering Communications Parameters  "), std::string::npos);
  EXPECT_NE(dialog.find("\n\n\n\nEnter communications port : 1\n"), std::string::npos);
  EXPECT_EQ(m_.rings(), 2) << "the notice's double beep; the dialog and pickers are silent";
}

TEST_F(ConfigurationTest, DialogEditsEveryFieldAndRestoresTheScreen) {
  m_.console.writeText("under the dialog");
  const tui::ScreenImage before = m_.video.bytes();
  config_.dialPrefix = "old";
  std::string fields;
  m_.script.keys("2\r9600\r");
  m_.script.key('x');
  m_.script.call([&] {
    fields = m_.rowText(7) + "|" + m_.rowText(8) + "|" + m_.rowText(9) + "|" + m_.rowText(19);
  });
  m_.script.keys("p*70,\r");
  m_.script.extended(kUp);
  m_.script.key(13);  // Light Blue, one up from the Yellow in use
  for (int i = 0; i < 4; ++i) m_.script.extended(kUp);
  m_.script.key(13);  // White, four up from the Green in use
  EditCommConfig(m_.toolkit, config_, dir_);

  EXPECT_EQ(fields,
            "Enter communications port : 2|Enter baud rate           :  9600|"
            "<P>ulse or <T>one dial    : X|" +
                std::string(25, ' ') + "Strike either P or T, please");
  EXPECT_EQ(configFile(), "2\r\n9600\r\nP\r\n*70,\r\n15\r\n9\r\n");
  EXPECT_EQ(config_.port, 2);
  EXPECT_EQ(config_.baud, 9600);
  EXPECT_EQ(config_.dialMethod, 'P');
  EXPECT_EQ(config_.dialPrefix, "*70,");
  EXPECT_EQ(m_.video.bytes(), before);
}

TEST_F(ConfigurationTest, LabelsAreInTheBlackColourAndFieldsInTheWhite) {
  config_.blackColour = 3;
  config_.whiteColour = 14;
  std::uint8_t label = 0, field = 0;
  m_.script.call([&] {
    label = m_.attr(1, 7);
    field = m_.attr(29, 7);
  });
  answerDialog(m_, 1, 1);
  EditCommConfig(m_.toolkit, config_, dir_);
  EXPECT_EQ(label & 0x0F, 3);
  EXPECT_EQ(field & 0x0F, 14);
}

TEST_F(ConfigurationTest, ReadsTheSixLines) {
  struct Case {
    const char* file;
    std::int16_t port, baud;
    char method;
    const char* prefix;
    std::int16_t black, white;
  } cases[] = {
      {"1\r\n2400\r\nT\r\n\r\n2\r\n14\r\n", 1, 2400, 'T', "", 2, 14},
      // LF line ends, letters before the digit, a method kept as it stands,
      // an empty fifth line, no line end at the very end.
      {"COM2\n19200\np\n*70,\n\n9", 2, 19200, 'p', "*70,", 0, 9},
      // Numbers are rounded and held within 16 bits.
      {"99999\n-70000\nPulse\n\n2.6\n14.4\n", 32767, -32768, 'P', "", 3, 14},
      // Only the first 10 characters of a number line and 25 of the prefix count.
      {"12345678902\n300 baud\nT\n1234567890123456789012345xyz\n4\n5\n", 32767, 300, 'T',
       "1234567890123456789012345", 4, 5},
      // A file of three lines leaves the prefix empty and the colours 0.
      {"2\r\n1200\r\nT\r\n", 2, 1200, 'T', "", 0, 0},
  };
  for (const Case& c : cases) {
    putConfig(c.file);
    CommConfig read;
    ReadConfig(m_.toolkit, read, dir_);
    EXPECT_EQ(read.port, c.port) << c.file;
    EXPECT_EQ(read.baud, c.baud) << c.file;
    EXPECT_EQ(read.dialMethod, c.method) << c.file;
    EXPECT_EQ(read.dialPrefix, c.prefix) << c.file;
    EXPECT_EQ(read.blackColour, c.black) << c.file;
    EXPECT_EQ(read.whiteColour, c.white) << c.file;
  }
  EXPECT_EQ(m_.screenText(), std::string(24, '\n')) << "a readable file shows nothing";
}

TEST_F(ConfigurationTest, WrittenConfigurationReadsBackTheSame) {
  config_.port = 2;
  config_.baud = 19200;
  config_.dialMethod = 'p';
  config_.dialPrefix = "9,";
  config_.blackColour = 7;
  config_.whiteColour = 15;
  WriteConfig(config_, dir_);
  EXPECT_EQ(config_.dialMethod, 'P') << "upper-cased in the config itself";
  CommConfig read;
  read.fileName = config_.fileName;
  ReadConfig(m_.toolkit, read, dir_);
  EXPECT_EQ(ConfigLines(read), ConfigLines(config_));
  EXPECT_EQ(configFile(), "2\r\n19200\r\nP\r\n9,\r\n7\r\n15\r\n");
}

TEST_F(ConfigurationTest, FirstRunWritesTheFileOnceWithTheStartValuesOffered) {
  FileWrites writes(dir_, "rookline.cfg");
  // Whatever the settings held, the dialog offers the start values.
  config_.port = 2;
  config_.baud = 9600;
  config_.dialMethod = 'P';
  config_.dialPrefix = "9,";
  m_.script.key('x');
  answerDialog(m_, 1, 5);
  ReadConfig(m_.toolkit, config_, dir_);

  EXPECT_EQ(configFile(), "1\r\n2400\r\nT\r\n\r\n2\r\n15\r\n");
  EXPECT_EQ(writes.count(), 1);
  EXPECT_TRUE(m_.script.scriptDone());
}

// Enter at every setting keeps every start value, the colours among them:
// the two sides are never given one colour by pressing Enter.
TEST_F(ConfigurationTest, EnterThroughTheFirstRunKeepsTheStartColours) {
  m_.script.key('x');
  m_.script.keys("\r\r\r\r\r\r");
  ReadConfig(m_.toolkit, config_, dir_);
  EXPECT_EQ(configFile(), "1\r\n2400\r\nT\r\n\r\n2\r\n14\r\n");
  EXPECT_TRUE(m_.script.scriptDone());
}

// A file whose two colours are one: Enter keeps them, the player is told,
// and the pickers ask again until the sides differ.
TEST_F(ConfigurationTest, OneColourForBothSidesIsAskedAgain) {
  putConfig("1\r\n2400\r\nT\r\n\r\n15\r\n15\r\n");
  ReadConfig(m_.toolkit, config_, dir_);
  std::string told;
  m_.script.keys("\r\r\r\r\r\r");  // every field and both pickers as they stand
  m_.script.call([&] { told = m_.screenText(); });
  m_.script.key(' ');
  m_.script.key(13);  // White stays
  m_.script.extended(kDown);
  m_.script.key(13);  // Blue for Black
  EXPECT_TRUE(EditCommConfig(m_.toolkit, config_, dir_));
  EXPECT_NE(told.find(std::string(tui::kSameColours)), std::string::npos) << told;
  EXPECT_EQ(configFile(), "1\r\n2400\r\nT\r\n\r\n1\r\n15\r\n");
  EXPECT_TRUE(m_.script.scriptDone());
}

TEST_F(ConfigurationTest, AFileWithoutADiallingMethodTakesTheFirstRunPath) {
  for (const char* file : {"2\r\n1200\r\n", "2\r\n1200\r\n\r\n\r\n4\r\n5\r\n", ""}) {
    putConfig(file);
    HeadlessToolkit fresh;
    fresh.script.key('x');
    answerDialog(fresh, 1, 5);
    CommConfig read;
    ReadConfig(fresh.toolkit, read, dir_);
    EXPECT_EQ(configFile(), "1\r\n2400\r\nT\r\n\r\n2\r\n15\r\n") << file;
    EXPECT_TRUE(fresh.script.scriptDone()) << file;
  }
}

TEST_F(ConfigurationTest, AFileThatCannotBeWrittenEndsTheProgramWithTheReason) {
  config_.fileName = "rookline.cfg";
  const fs::path missing = dir_ / "no-such-directory";
  try {
    WriteConfig(config_, missing);
    FAIL() << "WriteConfig returned";
  } catch (const EndProgram& end) {
    EXPECT_EQ(end.exitCode, kConfigIoErrorExit);
    EXPECT_NE(end.message.find((missing / "rookline.cfg").string()), std::string::npos)
        << end.message;
    EXPECT_NE(end.message.find("No such file or directory"), std::string::npos) << end.message;
    EXPECT_EQ(end.message.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace rookline::comm
