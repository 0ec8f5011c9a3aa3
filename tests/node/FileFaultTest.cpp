// The station's three writers (SAVE, the screen capture and the colour
// change's configuration file) meeting a directory that takes no new file
// and a disk that fills in the middle of the write. Each replaces its file
// in one step, so the file it had stays as it was and no half-written file
// is left; the player is told, and the station runs on with its game.
//
// Tests run as root in CI, which write permissions do not stop: a
// directory is made read-only with the immutable attribute where the file
// system has one, by permissions otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "comm/Configuration.h"
#include "files/SavedGameRecord.h"
#include "game/NewGame.h"
#include "node/LocalNode.h"
#include "platform/system/EndProgram.h"
#include "support/HeadlessStation.h"
#include "support/Immutable.h"
#include "tui/Windows.h"

namespace rookline::node {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint8_t kEsc = 27, kF2 = 0x3C, kLeft = 0x4B, kUp = 0x48;

enum class FaultKind { ReadOnlyDirectory, DiskFillsDuringTheWrite };

std::string PrintFault(const ::testing::TestParamInfo<FaultKind>& info) {
  return info.param == FaultKind::ReadOnlyDirectory ? "ReadOnlyDirectory"
                                                    : "DiskFillsDuringTheWrite";
}

// A fault in the station's directory, switched on and off by the test's
// script around the write. Whatever it changed is put back when it goes.
class Fault {
 public:
  // fileLimit: how far a file may grow while the disk is "full", so that
  // the write starts and fails part of the way.
  Fault(FaultKind kind, fs::path directory, rlim_t fileLimit)
      : kind_(kind), directory_(std::move(directory)), fileLimit_(fileLimit) {}
  ~Fault() { off(); }
  Fault(const Fault&) = delete;
  Fault& operator=(const Fault&) = delete;

  // False, with the reason in unavailable(), when this machine cannot
  // make the fault.
  bool on() {
    if (kind_ == FaultKind::DiskFillsDuringTheWrite) return limitFileSize();
    return makeDirectoryReadOnly();
  }
  void off() {
    if (immutable_) setImmutable(false);
    immutable_ = false;
    if (permissionsTaken_) fs::permissions(directory_, fs::perms::owner_all, fs::perm_options::add);
    permissionsTaken_ = false;
    if (limited_) {
      ::setrlimit(RLIMIT_FSIZE, &oldLimit_);
      ::sigaction(SIGXFSZ, &oldAction_, nullptr);
    }
    limited_ = false;
  }
  const std::string& unavailable() const { return unavailable_; }
  // The system's words for what the write meets.
  std::string errorText() const { return std::strerror(error_); }

 private:
  bool limitFileSize() {
    ::getrlimit(RLIMIT_FSIZE, &oldLimit_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &oldAction_);  // the write fails with EFBIG instead
    rlimit limit = oldLimit_;
    limit.rlim_cur = fileLimit_;
    limited_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    if (!limited_) {
      ::sigaction(SIGXFSZ, &oldAction_, nullptr);
      unavailable_ = std::string("cannot limit file sizes: ") + std::strerror(errno);
    }
    error_ = EFBIG;
    return limited_;
  }

  bool makeDirectoryReadOnly() {
    if (setImmutable(true)) {
      immutable_ = true;
      error_ = EPERM;
    } else {
      fs::permissions(directory_,
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
      permissionsTaken_ = true;
      error_ = EACCES;
    }
    // Whatever was done must really stop a new file here.
    const fs::path probe = directory_ / ".probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(probe.c_str());
      off();
      unavailable_ = "this file system has no immutable attribute and root ignores permissions";
      return false;
    }
    return true;
  }

  bool setImmutable(bool on) { return testing::SetImmutable(directory_, on); }


  FaultKind kind_;
  fs::path directory_;
  rlim_t fileLimit_;
  bool immutable_ = false;
  bool permissionsTaken_ = false;
  bool limited_ = false;
  rlimit oldLimit_{};
  struct sigaction oldAction_ {};
  int error_ = 0;
  std::string unavailable_;
};

// A Local Node as start-up leaves it, online, whose script first lets the
// modem start-up pass.
struct FaultStation : testing::HeadlessStation {
  FaultStation() {
    game::NewGame(context());
    station.console.setTextColour(4);
    station.console.clearWindow();
    tui::SaveScreen(station.console, station.blankScreen);
    script.pause(10s);
    script.call([this] {
      station.line.call.connected();
      sent();
    });
  }

  // Keeps the screen once the sound cues before the next key are over.
  void snapshot(std::string& into) {
    script.pause(5s);
    script.call([this, &into] { into = screenText(); });
  }
  // Runs the loop until the program ends; returns the exit code.
  int run() {
    try {
      RunLocalNode(station);
    } catch (const EndProgram& end) {
      endMessage = end.message;
      return end.exitCode;
    }
  }

  std::string endMessage;
};

class FileFaults : public ::testing::TestWithParam<FaultKind> {};

TEST_P(FileFaults, SaveKeepsThePreviousFileAndTheStationRunsOn) {
  FaultStation s;
  const std::string previous(files::kSavedGameSize, 'p');
  s.write("GAME.RL", previous);
  Fault fault(GetParam(), s.directory, files::kSavedGameSize / 2);
  bool faulted = false;
  std::string box, afterFailure, savedAgain;
  std::vector<std::string> listingAfterFailure;

  s.script.call([&] { faulted = fault.on(); });
  s.script.keys("[save");
  s.script.keys("game\r");
  s.script.key('\r');  // overwrite: Yes
  s.snapshot(box);
  s.script.key(' ');
  s.script.call([&] {
    fault.off();
    afterFailure = s.sent();
    listingAfterFailure = s.listing();
  });
  // The station runs on: the same save now succeeds.
  s.script.keys("[save");
  s.script.key('\r');  // the name offered: GAME
  s.script.key('\r');  // overwrite: Yes
  s.script.pause(5s);
  s.script.call([&] { savedAgain = s.sent(); });
  s.script.key(kEsc);
  s.script.extended(kLeft);  // quit: Yes (the file holds the game)
  s.script.key('\r');
  const int exitCode = s.run();
  if (!faulted) GTEST_SKIP() << fault.unavailable();

  EXPECT_NE(box.find("Saving of this game aborted : Error in writing save file."),
            std::string::npos)
      << box;
  EXPECT_NE(afterFailure.find("Aborted.\r"), std::string::npos);
  EXPECT_EQ(afterFailure.find("This game has been saved."), std::string::npos);
  EXPECT_EQ(listingAfterFailure, std::vector<std::string>{"GAME.RL"}) << "no half-written file";
  EXPECT_NE(savedAgain.find("This game has been saved."), std::string::npos);
  const auto record = files::EncodeSavedGame(s.game());
  EXPECT_EQ(s.read("GAME.RL"), std::string(record.begin(), record.end()));
  EXPECT_EQ(exitCode, 0);
}

TEST_P(FileFaults, ScreenCaptureKeepsThePreviousFileAndTheStationRunsOn) {
  FaultStation s;
  s.write("rookline.scr", "the previous capture\r\n");
  Fault fault(GetParam(), s.directory, 1000);  // a capture is 2050 bytes
  bool faulted = false;
  std::string box, previousAfterFailure;
  std::vector<std::string> listingAfterFailure;

  s.script.call([&] { faulted = fault.on(); });
  s.script.keys("[disk");
  s.snapshot(box);
  s.script.key(' ');
  s.script.call([&] {
    fault.off();
    previousAfterFailure = s.read("rookline.scr");
    listingAfterFailure = s.listing();
  });
  s.script.keys("[disk");
  s.script.pause(5s);
  s.script.key(kEsc);
  const int exitCode = s.run();
  if (!faulted) GTEST_SKIP() << fault.unavailable();

  EXPECT_NE(box.find("Screen not saved to rookline.scr : " + fault.errorText()), std::string::npos)
      << box;
  EXPECT_EQ(previousAfterFailure, "the previous capture\r\n");
  EXPECT_EQ(listingAfterFailure, std::vector<std::string>{"rookline.scr"})
      << "no half-written file";
  EXPECT_EQ(s.read("rookline.scr").size(), 25u * 82u) << "the second capture is written";
  EXPECT_EQ(exitCode, 0);
}

TEST_P(FileFaults, ColourChangeKeepsTheConfigurationFileAndTheStationRunsOn) {
  FaultStation s;
  const std::string previous = "1\r\n2400\r\nT\r\n\r\n2\r\n14\r\n";
  s.write("rookline.cfg", previous);
  Fault fault(GetParam(), s.directory, 10);  // the file is 22 bytes
  bool faulted = false;
  std::string box, fileAfterFailure;
  std::vector<std::string> listingAfterFailure;

  s.script.call([&] { faulted = fault.on(); });
  s.script.extended(kF2);
  for (int i = 0; i < 3; ++i) s.script.extended(kUp);
  s.script.key('\r');  // the white pieces' colour: White (15), three up from Yellow
  s.script.key('\r');  // the black pieces' colour as it is: Green (2)
  s.snapshot(box);
  s.script.key(' ');
  s.script.call([&] {
    fault.off();
    fileAfterFailure = s.read("rookline.cfg");
    listingAfterFailure = s.listing();
  });
  // The station runs on, with the colours chosen; the next change is written.
  s.script.extended(kF2);
  s.script.key('\r');
  s.script.key('\r');
  s.script.pause(5s);
  s.script.key(kEsc);
  const int exitCode = s.run();
  if (!faulted) GTEST_SKIP() << fault.unavailable();

  EXPECT_NE(box.find("Settings not saved to rookline.cfg : " + fault.errorText()),
            std::string::npos)
      << box;
  EXPECT_EQ(fileAfterFailure, previous);
  EXPECT_EQ(listingAfterFailure, std::vector<std::string>{"rookline.cfg"}) << "no half-written file";
  EXPECT_EQ(s.station.config.whiteColour, 15);
  EXPECT_EQ(s.read("rookline.cfg"), "1\r\n2400\r\nT\r\n\r\n2\r\n15\r\n");
  EXPECT_EQ(exitCode, 0);
}

// CONF during a game: the values entered stay in force when the file cannot
// be written (reading the old file back would undo them), and the game goes on.
TEST_P(FileFaults, ConfigurationDialogKeepsItsValuesAndTheStationRunsOn) {
  FaultStation s;
  const std::string previous = "1\r\n2400\r\nT\r\n\r\n2\r\n14\r\n";
  s.write("rookline.cfg", previous);
  Fault fault(GetParam(), s.directory, 10);
  bool faulted = false;
  std::string box, fileAfterFailure;

  s.script.call([&] { faulted = fault.on(); });
  s.script.keys("[conf");
  s.script.keys("2\r");    // port 2
  s.script.keys("\r\r\r");  // baud, method and prefix as they are
  s.script.key('\r');      // White
  s.script.key('\r');      // White
  s.snapshot(box);
  s.script.key(' ');
  s.script.call([&] {
    fileAfterFailure = s.read("rookline.cfg");
    fault.off();
  });
  s.script.keys("[e2e4");
  s.script.keys("\r\r");  // the players' names
  s.script.pause(5s);
  s.script.key(kEsc);
  s.script.extended(kLeft);  // abandon the unsaved game: Yes
  s.script.key('\r');
  const int exitCode = s.run();
  if (!faulted) GTEST_SKIP() << fault.unavailable();

  EXPECT_NE(box.find("Settings not saved to rookline.cfg : " + fault.errorText()),
            std::string::npos)
      << box;
  EXPECT_EQ(fileAfterFailure, previous);
  EXPECT_EQ(s.station.config.port, 2);
  EXPECT_EQ(s.game().whiteToMove, 0) << "the game went on";
  EXPECT_EQ(exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, FileFaults,
                         ::testing::Values(FaultKind::ReadOnlyDirectory,
                                           FaultKind::DiskFillsDuringTheWrite),
                         PrintFault);

}  // namespace
}  // namespace rookline::node
