// SIGHUP (the terminal window closed) and SIGTERM end a station in order:
// its modem hangs up, so the other station hears NO CARRIER, and its
// terminal is given back as it was: the alternate screen left (the shell's
// own lines show again) and the terminal's modes as before.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>
#include <string>
#include <thread>

#include "e2e/LinePeers.h"
#include "e2e/RunningStation.h"

namespace rookline::e2e {
namespace {

struct SignalCase {
  const char* label;
  Role target;
  int signo;
  bool closeWindow;  // tmux kill-pane instead of kill(): the pane itself goes
};

void PrintTo(const SignalCase& c, std::ostream* out) {
  *out << c.label;
}

class Signals : public TwoStations, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(Signals, EndTheStationInOrder) {
  const SignalCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(connect());
  ASSERT_TRUE(showBoard());
  RunningStation& target = c.target == Role::Local ? *local_ : *remote_;
  RunningStation& other = c.target == Role::Local ? *remote_ : *local_;
  ASSERT_EQ(target.show("#{alternate_on}"), "1");  // the program's own screen
  const int pid = target.pid();

  if (c.closeWindow)
    tmux_->killPane(target.name());
  else
    target.signal(c.signo);

  // The other station hears the line drop.
  Screen last;
  EXPECT_TRUE(
      other.waitFor([](const Screen& s) { return Contains(s.messageWindow(), "NO CARRIER"); },
                    RunningStation::kPatience, &last))
      << last.text();

  if (c.closeWindow) {
    // Nothing is left to look at but the process, which must be gone.
    const auto deadline = Clock::now() + RunningStation::kPatience;
    while (::kill(pid, 0) == 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(milliseconds(25));
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
  } else {
    EXPECT_EQ(target.waitForExit(), 128 + c.signo);
    // The shell's screen is back, with what it wrote before the program.
    EXPECT_TRUE(target.waitFor(
        [](const Screen& s) { return s.contains(kShellBefore) && s.contains(kShellAfter); },
        RunningStation::kPatience, &last))
        << last.text();
    EXPECT_EQ(target.show("#{alternate_on}"), "0");
    EXPECT_FALSE(target.sttyAfter().empty());
    EXPECT_EQ(target.sttyAfter(), target.sttyBefore());
  }

  // The station that is left ends as usual.
  EXPECT_EQ(quit(other, c.target == Role::Local), 0);
}

INSTANTIATE_TEST_SUITE_P(
    HangUpAndTerminate, Signals,
    ::testing::Values(SignalCase{"LocalHangUp", Role::Local, SIGHUP, false},
                      SignalCase{"LocalTerminate", Role::Local, SIGTERM, false},
                      SignalCase{"RemoteHangUp", Role::Remote, SIGHUP, false},
                      SignalCase{"RemoteTerminate", Role::Remote, SIGTERM, false},
                      SignalCase{"LocalWindowClosed", Role::Local, SIGHUP, true},
                      // Every signal whose default is to end the process.
                      SignalCase{"LocalUser1", Role::Local, SIGUSR1, false},
                      SignalCase{"RemoteAlarm", Role::Remote, SIGALRM, false},
                      SignalCase{"RemoteUser2", Role::Remote, SIGUSR2, false}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.label); });

// A station that ends by a signal while its game has moves no saved file
// holds keeps them in RECOVER.RL, says so, and LOAD brings them back.
TEST_F(TwoStations, ASignalKeepsTheUnsavedGameForRecovery) {
  ASSERT_NO_FATAL_FAILURE(connect());
  Command(*local_, "e2e4");
  ASSERT_NO_FATAL_FAILURE(enterNames("Ada", "Bert"));
  ASSERT_TRUE(boardsAgree(1, "E2E4"));
  local_->signal(SIGTERM);
  EXPECT_EQ(local_->waitForExit(), 128 + SIGTERM);
  Screen last;
  EXPECT_TRUE(local_->waitForText("kept in RECOVER.RL", RunningStation::kPatience, &last))
      << last.text();
  EXPECT_EQ(ReadFile(local_->directory() / "RECOVER.RL").size(), 3211u);
  EXPECT_EQ(quit(*remote_, true), 0);
}

// A Local killed outright (SIGKILL: no handler runs, as when the machine
// loses its power) loses no move it has carried out: each is on disk as it
// is played, the next start in that folder says a recovered game waits,
// and [load] brings back every move.
TEST_F(TwoStations, AKilledLocalLosesNoMove) {
  ASSERT_NO_FATAL_FAILURE(connect());
  const std::vector<std::string> moves = {"E2E4", "E7E5", "G1F3", "B8C6", "F1C4"};
  for (std::size_t i = 0; i < moves.size(); ++i) {
    Command(i % 2 == 0 ? *local_ : *remote_, moves[i]);
    if (i == 0) {
      ASSERT_NO_FATAL_FAILURE(enterNames("Ada", "Bert"));
    }
    ASSERT_TRUE(boardsAgree(MoveNumberAfter(int(i) + 1), moves[i]));
  }
  const std::filesystem::path folder = local_->directory();
  ASSERT_NO_FATAL_FAILURE(killOutright(*local_));
  {
    SCOPED_TRACE("RECOVER.RL after the kill");
    ASSERT_NO_FATAL_FAILURE(ExpectRecordHolds(ReadFile(folder / "RECOVER.RL"), moves));
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().starts_with(".RECOVER")) left.push_back(entry.path());
  EXPECT_EQ(left, std::vector<std::string>{}) << "no temporary file is left";

  // The next start, in the same folder and terminal size.
  std::filesystem::remove(folder / ".e2e-exit");
  std::filesystem::remove(folder / ".e2e-pid");
  local_.emplace(*tmux_, folder, "local-again", FreeLoopbackPort());
  local_->start("A recovered game is waiting in RECOVER.RL");
  Screen last;
  ASSERT_TRUE(local_->waitForText("Rookline Menu", RunningStation::kPatience, &last))
      << last.text();
  local_->choose(Role::Local);
  Command(*local_, "load");
  ASSERT_TRUE(local_->waitForText("RECOVER.RL", RunningStation::kPatience, &last)) << last.text();
  local_->press({"Enter"});  // the picker's only game
  EXPECT_TRUE(local_->waitFor([&](const Screen& s) { return BoardShows(s, 3, "F1C4"); },
                              RunningStation::kPatience, &last))
      << last.text();
  EXPECT_EQ(quit(*local_, true), 0);
  EXPECT_EQ(quit(*remote_, true), 0);
}

// The signals whose default is a core dump, sent to a Local Node with moves
// no saved file holds (a SIGXCPU is what a CPU limit sends): each ends the
// run in order, as SIGTERM does, keeps the game and says so on standard
// error, and names the signal.
class SentCoreSignals : public TwoStations, public ::testing::WithParamInterface<int> {};

TEST_P(SentCoreSignals, KeepTheUnsavedGameAndSaySo) {
  const int signo = GetParam();
  local_->start();
  local_->choose(Role::Local);
  Screen last;
  Command(*local_, "e2e4");
  ASSERT_NO_FATAL_FAILURE(enterNames("Ada", "Bert"));
  ASSERT_TRUE(local_->waitFor([](const Screen& s) { return BoardShows(s, 1, "E2E4"); },
                              RunningStation::kPatience, &last))
      << last.text();
  Command(*local_, "e7e5");
  ASSERT_TRUE(local_->waitFor([](const Screen& s) { return BoardShows(s, 2, "E7E5"); },
                              RunningStation::kPatience, &last))
      << last.text();
  local_->signal(signo);
  EXPECT_EQ(local_->waitForExit(), 128 + signo);
  const std::string named = "ended by signal " + std::to_string(signo) + " (SIG" +
                            sigabbrev_np(signo) + ")";
  EXPECT_TRUE(local_->waitFor(
      [&](const Screen& s) {
        return s.contains(named) && s.contains("kept in RECOVER.RL") && s.contains(kShellAfter);
      },
      RunningStation::kPatience, &last))
      << last.text();
  EXPECT_EQ(ReadFile(local_->directory() / "RECOVER.RL").size(), 3211u);
  EXPECT_EQ(local_->sttyAfter(), local_->sttyBefore());
}

INSTANTIATE_TEST_SUITE_P(Local, SentCoreSignals,
                         ::testing::Values(SIGQUIT, SIGXCPU, SIGXFSZ, SIGSYS, SIGTRAP, SIGABRT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace rookline::e2e
