// The terminal session on a pseudo-terminal: it takes the terminal's modes
// and screen, reads keys, ends the run on signals, and gives everything back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <clocale>
#include <optional>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <thread>

#include "platform/system/EndProgram.h"
#include "platform/terminal/TerminalCharacters.h"
#include "platform/terminal/TerminalSession.h"
#include "platform/terminal/TerminalSignals.h"
#include "support/FakeClock.h"

namespace rookline::platform {

using ::rookline::testing::FakeClock;
namespace {

using std::chrono::milliseconds;

struct PseudoTerminal {
  PseudoTerminal() {
    winsize size{25, 80, 0, 0};
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~PseudoTerminal() {
    if (master >= 0) close(master);
    close(slave);
  }
  // Everything the program has written to the terminal so far.
  std::string shown() {
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
      bytes.append(buffer, std::size_t(n));
    return bytes;
  }
  void type(std::string_view keys) {
    ASSERT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size()));
  }
  void resize(int rows, int columns) {
    winsize size{std::uint16_t(rows), std::uint16_t(columns), 0, 0};
    ioctl(master, TIOCSWINSZ, &size);
    raise(SIGWINCH);
  }
  int master = -1, slave = -1;
};

struct SessionFixture : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    sigaction(SIGTERM, nullptr, &termBefore);
    std::string error;
    session =
        TerminalSession::open(video, keys, clock, error, {pty.slave, pty.slave, "xterm-256color", {}});
    ASSERT_TRUE(session) << error;
  }
  std::string typed() {
    std::string codes;
    while (auto code = keys.take()) codes.push_back(char(*code));
    return codes;
  }
  int endCode() {
    try {
      session->service();
    } catch (const EndProgram& end) {
      return end.exitCode;
    }
    return -1;
  }

  PseudoTerminal pty;
  termios before{};
  struct sigaction termBefore {};
  FakeClock clock;
  VideoMemory video;
  KeyBuffer keys;
  std::unique_ptr<TerminalSession> session;
};

TEST_F(SessionFixture, TakesTheTerminalAndGivesItBackAsItWas) {
  termios during{};
  tcgetattr(pty.slave, &during);
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO));
  EXPECT_FALSE(during.c_iflag & (IXON | ICRNL));  // Ctrl-S, Ctrl-Q and Enter reach us as they are
  EXPECT_TRUE(during.c_lflag & ISIG);             // Ctrl-C and Ctrl-Z stay signals
  EXPECT_EQ(during.c_cc[VQUIT], _POSIX_VDISABLE);

  video.put(1, 1, 'R', 0x1F);
  session->present();
  const std::string shown = pty.shown();
  EXPECT_NE(shown.find("\x1b[?1049h"), std::string::npos);  // the terminal's own screen kept aside
  EXPECT_NE(shown.find('R'), std::string::npos);

  session.reset();
  termios after{};
  tcgetattr(pty.slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(std::string(after.c_cc, after.c_cc + NCCS),
            std::string(before.c_cc, before.c_cc + NCCS));
  const std::string restored = pty.shown();
  // The terminal's own colours and its own screen back; the cursor was
  // never hidden.
  EXPECT_NE(restored.find("\x1b[39;49m"), std::string::npos) << ::testing::PrintToString(restored);
  EXPECT_NE(restored.find("\x1b[?1049l"), std::string::npos) << ::testing::PrintToString(restored);
  struct sigaction termAfter {};
  sigaction(SIGTERM, nullptr, &termAfter);
  EXPECT_EQ(termAfter.sa_handler, termBefore.sa_handler);
}

TEST_F(SessionFixture, ReadsKeysAndTimesOutALoneEsc) {
  pty.type("a\r\x13\x1b[A\xC3\xA9");
  session->service();
  EXPECT_EQ(typed(), std::string("a\r\x13\0\x48\x82", 6));

  pty.type("\x1b");
  session->service();
  EXPECT_EQ(typed(), "");
  EXPECT_EQ(session->nextDeadline(), clock.now() + kDefaultEscDelay);
  clock.advance(kDefaultEscDelay);
  session->service();
  EXPECT_EQ(typed(), "\x1b");
  EXPECT_EQ(session->nextDeadline(), kForever);

  pty.shown();
  session->ring();
  EXPECT_TRUE(pty.shown().ends_with('\a'));
}

TEST_F(SessionFixture, SignalsEndTheRunInOrder) {
  struct Case {
    int signal, exitCode;
  } cases[] = {{SIGINT, 130},  {SIGTERM, 143},  {SIGHUP, 129},
               {SIGUSR1, 138}, {SIGUSR2, 140},  {SIGALRM, 142},
               {SIGPROF, 155}, {SIGVTALRM, 154}, {SIGRTMIN, 128 + SIGRTMIN},
               {SIGRTMAX, 128 + SIGRTMAX}};
  for (const auto& c : cases) {
    raise(c.signal);
    EXPECT_EQ(endCode(), c.exitCode) << c.signal;
  }
  EXPECT_EQ(endCode(), -1);  // nothing left over
  std::string error;
  EXPECT_FALSE(TerminalSession::open(video, keys, clock, error, {pty.slave, pty.slave, "xterm", {}}));
  EXPECT_FALSE(error.empty());
}

// The signals whose default is a core dump end the run in order when they
// were sent: SIGQUIT, SIGXCPU and SIGXFSZ however they came, the others
// when another process sent them; the run's end names the signal.
TEST_F(SessionFixture, SentCoreSignalsEndTheRunInOrder) {
  const auto ending = [&]() -> std::string {
    try {
      session->service();
    } catch (const EndProgram& end) {
      return std::to_string(end.exitCode) + " " + end.message;
    }
    return "none";
  };
  for (const int signo : {SIGQUIT, SIGXCPU, SIGXFSZ}) {
    raise(signo);
    EXPECT_EQ(ending(), std::to_string(128 + signo) + " ended by signal " + std::to_string(signo) +
                            " (SIG" + sigabbrev_np(signo) + ")");
  }
  for (const int signo : {SIGABRT, SIGSYS, SIGTRAP, SIGSEGV, SIGQUIT}) {
    const pid_t sender = fork();
    ASSERT_GE(sender, 0);
    if (sender == 0) {
      kill(getppid(), signo);
      _exit(0);
    }
    // The signal interrupts the wait, as it interrupts any blocked call.
    int status = 0;
    pid_t waited = -1;
    while ((waited = waitpid(sender, &status, 0)) < 0 && errno == EINTR) {
    }
    ASSERT_EQ(waited, sender);
    EXPECT_EQ(endCode(), 128 + signo) << signo;
  }
  EXPECT_EQ(ending(), "none");
}

// A station blocked in a system call that does not return by itself (here
// a read of a pipe nobody writes) still hears an ending signal: the call
// is interrupted, and the signal waits in the session for the next look.
TEST_F(SessionFixture, AnEndingSignalInterruptsABlockedSystemCall) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pthread_t blocked = pthread_self();
  std::atomic<bool> done{false};
  std::thread sender([&] {
    // Signalled again and again, so it cannot come just before the read;
    // after two seconds the read is released by a byte, and the test fails.
    for (int attempt = 0; attempt < 100 && !done; ++attempt) {
      pthread_kill(blocked, SIGTERM);
      std::this_thread::sleep_for(milliseconds(20));
    }
    if (!done) {
      [[maybe_unused]] const ssize_t n = write(fds[1], "x", 1);
    }
  });
  char byte = 0;
  const ssize_t got = read(fds[0], &byte, 1);
  const int error = errno;
  done = true;
  sender.join();
  EXPECT_EQ(got, -1);
  EXPECT_EQ(error, EINTR);
  EXPECT_EQ(endCode(), 143);
  // The repeats that came before the sender saw the read end.
  for (int left = 100; left > 0 && endCode() != -1; --left) {
  }
  close(fds[0]);
  close(fds[1]);
}

TEST_F(SessionFixture, TerminalThatGoesAwayEndsTheRunAsAHangUp) {
  close(pty.master);
  pty.master = -1;
  EXPECT_EQ(endCode(), 129);
}

TEST_F(SessionFixture, TooSmallTerminalWaitsWithANoticeUntilResized) {
  video.put(1, 1, 'R', 0x1F);
  session->present();
  pty.shown();
  pty.resize(20, 60);
  session->service();
  // The resize back is already on its way, so the wait ends at once.
  pty.resize(25, 80);
  session->present();
  const std::string shown = pty.shown();
  const auto notice = shown.find("Rookline needs a terminal of 80 columns and 25 rows");
  ASSERT_NE(notice, std::string::npos);
  // Cut at spaces to the 60 columns, so no word is split at the edge.
  EXPECT_NE(shown.find("one has 60 columns and 20 rows: please make it larger.", notice),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("Rookline waits until then.", notice), std::string::npos) << shown;
  EXPECT_NE(shown.find('R', notice + 10), std::string::npos);  // the screen again after it
}

// A core signal from the program itself (an abort, a fault, a trap) means
// it is failing: the handler writes the armed file, says on standard
// error what happened and where the file went, and the program dies as it
// would have. A file already under the name is not replaced unless asked.
TEST(TerminalSignalsFailure, TheArmedFileIsKeptAndTheEndSaysWhy) {
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("rookline-keep-" + std::to_string(getpid()));
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  const auto read = [&](const char* name) {
    std::ifstream in(directory / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // A sanitizer may end the program by its own exit instead of the signal.
  // (SIGSEGV is left out: a sanitizer reports it as a fault of its own.)
  const auto died = [](int status) {
    return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
  };
  struct Case {
    int signo;
    const char* name;
    bool replace;
    bool kept;
  } cases[] = {{SIGABRT, "ONE.RL", false, true},  {SIGILL, "TWO.RL", false, true},
               {SIGTRAP, "THREE.RL", false, true}, {SIGSYS, "FOUR.RL", false, true},
               {SIGABRT, "TAKEN.RL", false, false}, {SIGABRT, "OLD.RL", true, true}};
  std::ofstream(directory / "TAKEN.RL") << "taken";
  std::ofstream(directory / "OLD.RL") << "old";
  const std::string bytes(3211, '\x5A');
  for (const Case& c : cases) {
    const std::string note = c.kept ? std::string("kept in ") + c.name : std::string("lost: ") + c.name;
    const std::string said = "rookline: stopped by signal " + std::to_string(c.signo) + " \\(SIG" +
                             sigabbrev_np(c.signo) + ".* in the program\\)\n" + "rookline: " + note;
    const auto failInTheProgram = [&] {
      std::string error;
      const auto signals = TerminalSignals::install(error);
      if (!signals) _exit(3);
      const FileToKeep file{directory, c.name, c.replace, bytes,
                            std::string("kept in ") + c.name, std::string("lost: ") + c.name};
      if (!signals->armEmergencyKeep(file)) _exit(4);
      if (c.signo == SIGABRT) std::abort();
      raise(c.signo);
      _exit(5);
    };
    EXPECT_EXIT(failInTheProgram(), died, said) << c.name;
    EXPECT_EQ(read(c.name), c.kept ? bytes : std::string("taken")) << c.name;
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"FOUR.RL", "OLD.RL", "ONE.RL", "TAKEN.RL", "THREE.RL",
                                             "TWO.RL"}))
      << "no temporary file is left";
  std::filesystem::remove_all(directory);
}

TEST(TerminalSessionStart, SaysWhyWhenNotOnATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FakeClock clock;
  VideoMemory video;
  KeyBuffer keys;
  std::string error;
  EXPECT_FALSE(TerminalSession::open(video, keys, clock, error, {fds[0], 1, "", {}}));
  EXPECT_NE(error.find("is not a terminal"), std::string::npos) << error;
  close(fds[0]);
  close(fds[1]);
}

// ssh passes no locale: a guest's station takes a terminal whose locale
// names nothing to be UTF-8, and follows one that names a set.
TEST(TerminalCharacters, UnnamedLocaleIsUtf8OnlyWhenAsked) {
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    ::unsetenv(name);
  }
  EXPECT_EQ(AdoptLocaleCharacterSet(true), "UTF-8");
  EXPECT_NE(AdoptLocaleCharacterSet(false), "UTF-8");
  ::setenv("LANG", "C", 1);
  EXPECT_NE(AdoptLocaleCharacterSet(true), "UTF-8");  // a locale that says otherwise wins
  ::setenv("LANG", "", 1);
  EXPECT_EQ(AdoptLocaleCharacterSet(true), "UTF-8");  // empty is unset
  for (const Saved& s : saved) {
    if (s.value)
      ::setenv(s.name, s.value->c_str(), 1);
    else
      ::unsetenv(s.name);
  }
  std::setlocale(LC_CTYPE, "C");
}

}  // namespace
}  // namespace rookline::platform
