// A guest with nothing but an SSH client: a real sshd on a free loopback
// port, with its own host key and configuration, whose forced command for
// the guest account is `rookline --guest`; the guest a real `ssh -tt` in a
// terminal; the host a real Local station that dials "guest NAME". They
// chat and play moves both ways, Esc, the arrows and the size check work
// through ssh, a second guest
// waits meanwhile without clashing, and when the guest's ssh goes away the
// host hears the line drop and keeps the game.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/LinePeers.h"
#include "e2e/RunningStation.h"

extern char** environ;

namespace rookline::e2e {
namespace {

constexpr const char* kSshd = "/usr/sbin/sshd";

void WriteText(const std::filesystem::path& path, const std::string& text,
               std::filesystem::perms perms = std::filesystem::perms(0600)) {
  std::ofstream(path) << text;
  std::filesystem::permissions(path, perms);
}

// The Match block rookline-guest-setup writes for the account and room,
// naming the program under test.
std::string ShippedSshdConfig(const std::string& account, const std::filesystem::path& room) {
  const CommandResult printed =
      RunCommand({"sh", ROOKLINE_GUEST_SETUP, "--print-sshd-config", "--account", account, "--room",
                  room.string(), "--program", RooklineBinary().string()});
  if (!printed.finished || printed.exitCode != 0 ||
      printed.output.find("ForceCommand " + RooklineBinary().string() + " --guest") ==
          std::string::npos)
    throw std::runtime_error("rookline-guest-setup --print-sshd-config: " + printed.output +
                             printed.errors);
  return printed.output;
}

// sshd on 127.0.0.1 with everything of its own in `directory`: host key,
// configuration, the guest's authorised key. The guest account is the
// user running the test; its forced command is the guest station, with the
// guest room given by SetEnv, in the configuration that the shipped
// rookline-guest-setup writes.
class GuestServer {
 public:
  GuestServer(const std::filesystem::path& directory, const std::filesystem::path& room)
      : directory_(directory), port_(FreeLoopbackPort()) {
    std::filesystem::create_directories(directory_);
    for (const char* key : {"host_key", "guest_key"}) {
      const CommandResult made = RunCommand(
          {"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (directory_ / key).string()});
      if (!made.finished || made.exitCode != 0)
        throw std::runtime_error("ssh-keygen failed: " + made.errors);
    }
    const passwd* me = ::getpwuid(::getuid());
    if (me == nullptr) throw std::runtime_error("no user to log in as");
    user_ = me->pw_name;
    WriteText(directory_ / "authorized_keys", ReadFile(directory_ / "guest_key.pub"));
    WriteText(directory_ / "sshd_config",
              "Port " + std::to_string(port_) +
                  "\n"
                  "ListenAddress 127.0.0.1\n"
                  "HostKey " + (directory_ / "host_key").string() +
                  "\n"
                  "PidFile none\n"
                  "AuthorizedKeysFile " + (directory_ / "authorized_keys").string() +
                  "\n"
                  "StrictModes no\n"
                  "UsePAM no\n"
                  "PasswordAuthentication no\n"
                  "KbdInteractiveAuthentication no\n"
                  "PermitRootLogin prohibit-password\n" +
                  ShippedSshdConfig(user_, room));
    WriteText(directory_ / "known_hosts", "[127.0.0.1]:" + std::to_string(port_) + " " +
                                              ReadFile(directory_ / "host_key.pub"));
    WriteText(directory_ / "ssh_config",
              "Host guest-host\n"
              "  HostName 127.0.0.1\n"
              "  Port " + std::to_string(port_) +
                  "\n"
                  "  User " + user_ +
                  "\n"
                  "  IdentityFile " + (directory_ / "guest_key").string() +
                  "\n"
                  "  IdentitiesOnly yes\n"
                  "  UserKnownHostsFile " + (directory_ / "known_hosts").string() +
                  "\n"
                  "  StrictHostKeyChecking yes\n"
                  "  BatchMode yes\n"
                  "  LogLevel ERROR\n");
    // Run as root, sshd wants its privilege separation folder, which the
    // package's service makes at boot.
    if (::geteuid() == 0) std::filesystem::create_directories("/run/sshd");
    start();
  }
  ~GuestServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  GuestServer(const GuestServer&) = delete;
  GuestServer& operator=(const GuestServer&) = delete;

  const std::filesystem::path& clientConfig() const { return clientConfig_; }
  std::string log() const { return ReadFile(directory_ / "sshd.log"); }

  // A script that connects a guest as `ssh -tt` does, with the guest's
  // name as the command; what the test's terminal runs as its program.
  std::filesystem::path guestScript(const std::string& name) const {
    const auto path = directory_ / ("ssh-" + name + ".sh");
    WriteText(path,
              "#!/bin/sh\nexec ssh -tt -F " + clientConfig_.string() + " guest-host " + name + "\n",
              std::filesystem::perms(0700));
    return path;
  }

 private:
  void start() {
    const std::string config = (directory_ / "sshd_config").string();
    const std::string logFile = (directory_ / "sshd.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> args = {kSshd, "-D", "-e", "-f", config};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int failed = posix_spawn(&pid_, kSshd, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("sshd could not be started");
    // Listening once a connection is taken; sshd ends at once on a bad
    // configuration, and then says why in its log.
    const auto deadline = Clock::now() + seconds(10);
    while (Clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error("sshd ended at once: " + log());
      }
      if (ConnectLoopback(port_, milliseconds(100)).isOpen()) return;
      std::this_thread::sleep_for(milliseconds(20));
    }
    throw std::runtime_error("sshd did not listen: " + log());
  }

  std::filesystem::path directory_;
  std::filesystem::path clientConfig_ = directory_ / "ssh_config";
  std::uint16_t port_;
  std::string user_;
  pid_t pid_ = -1;
};

class GuestOverSsh : public TwoStations {
 protected:
  void SetUp() override {
    if (::access(kSshd, X_OK) != 0) GTEST_SKIP() << kSshd << " is missing (scripts/install-deps)";
    TwoStations::SetUp();
    room_ = base_ / "room";
    std::filesystem::create_directories(room_);
    std::filesystem::permissions(room_, std::filesystem::perms(0770));
    server_.emplace(base_ / "sshd", room_);
    // The guest plays where the Remote would: its terminal runs ssh.
    remote_.emplace(*tmux_, base_ / "guest", "guest", 0);
    remote_->setEnvironment("ROOKLINE_E2E_BINARY", server_->guestScript("ben").string());
    local_->setEnvironment("ROOKLINE_GUEST_DIR", room_.string());
  }
  void TearDown() override {
    if (HasFailure() && server_) std::cout << "--- sshd's log:\n" << server_->log();
    if (HasFailure() && other_) std::cout << "--- ann:\n" << other_->screen().text();
    other_.reset();
    TwoStations::TearDown();
    server_.reset();
  }

  std::size_t socketsWaiting() const {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(room_))
      if (entry.is_socket()) ++n;
    return n;
  }

  std::filesystem::path room_;
  std::optional<GuestServer> server_;
  std::optional<RunningStation> other_;  // a second guest, waiting meanwhile
};

TEST_F(GuestOverSsh, PlaysAndChatsThenTheGuestLeavesAndTheHostKeepsTheGame) {
  RunningStation& guest = *remote_;
  RunningStation& host = *local_;
  guest.leaveOutConfiguration();
  guest.start("Waiting as guest ben");
  // A second guest waits at the same time under another name.
  other_.emplace(*tmux_, base_ / "ann", "ann", 0);
  other_->setEnvironment("ROOKLINE_E2E_BINARY", server_->guestScript("ann").string());
  other_->leaveOutConfiguration();
  other_->start("Waiting as guest ann");
  Screen last;
  for (RunningStation* waiting : {&guest, &*other_})
    ASSERT_TRUE(waiting->waitFor(
        [](const Screen& s) { return Contains(s.messageWindow(), "ATS0=1") && s.contains("OK"); },
        RunningStation::kPatience, &last))
        << last.text();
  EXPECT_EQ(socketsWaiting(), 2u);
  // ssh passed no locale: the guest's screen is drawn in UTF-8 all the same.
  EXPECT_TRUE(guest.screen().contains("╔")) << guest.screen().text();

  host.start();
  host.choose(Role::Local);
  ASSERT_NO_FATAL_FAILURE(dial("guest ben"));
  ASSERT_TRUE(host.waitForText("CONNECT", RunningStation::kPatience, &last)) << last.text();
  ASSERT_TRUE(guest.waitForText("CONNECT", RunningStation::kPatience, &last)) << last.text();
  // Ben's station stopped listening with the call up; Ann still waits.
  EXPECT_EQ(socketsWaiting(), 1u);
  EXPECT_FALSE(Contains(other_->screen().messageWindow(), "CONNECT"));

  ASSERT_TRUE(showBoard());
  EXPECT_TRUE(chat(guest, host, "Hello from Ben, over ssh."));
  EXPECT_TRUE(chat(host, guest, "Welcome, Ben; you play White."));
  Command(guest, "e2e4");
  ASSERT_NO_FATAL_FAILURE(enterNames("Ben", "Ada"));
  ASSERT_TRUE(boardsAgree(1, "E2E4"));
  Command(host, "e7e5");
  ASSERT_TRUE(boardsAgree(2, "E7E5"));
  Command(guest, "g1f3");
  ASSERT_TRUE(boardsAgree(2, "G1F3"));

  // Esc reaches the guest's station through ssh and asks; No goes back,
  // and an arrow key ends a line as any extended key does.
  guest.press({"Escape"});
  ASSERT_TRUE(guest.waitForText("Verify", RunningStation::kPatience, &last)) << last.text();
  guest.press({"Enter"});
  ASSERT_TRUE(guest.waitFor([](const Screen& s) { return !s.contains("Verify"); },
                            RunningStation::kPatience, &last))
      << last.text();
  guest.type("arrows work");
  guest.press({"Up"});
  guest.type("next line");
  ASSERT_TRUE(host.waitFor(
      [](const Screen& s) {
        const std::string text = Printable(s.messageWindow());
        const auto at = text.find("arrows work\n");
        return at != std::string::npos && text.find("next line", at) != std::string::npos;
      },
      RunningStation::kPatience, &last))
      << last.text();

  // The size check works through ssh: the guest's terminal made smaller
  // (ssh passes the new size on) gets the notice, and made 80x25 again the
  // game as it stands.
  const auto resize = [&](int columns, int rows) {
    const CommandResult resized =
        RunCommand({"tmux", "-S", (base_ / "tmux.sock").string(), "resize-window", "-t", "guest",
                    "-x", std::to_string(columns), "-y", std::to_string(rows)});
    ASSERT_TRUE(resized.finished && resized.exitCode == 0) << resized.errors;
  };
  ASSERT_NO_FATAL_FAILURE(resize(70, 20));
  ASSERT_TRUE(guest.waitForText("Rookline needs a terminal", RunningStation::kPatience, &last))
      << last.text();
  ASSERT_NO_FATAL_FAILURE(resize(80, 25));
  ASSERT_TRUE(guest.waitFor([](const Screen& s) { return BoardShows(s, 2, "G1F3"); },
                            RunningStation::kPatience, &last))
      << last.text();

  // The guest's ssh goes away: the host hears the line drop and keeps the
  // game; the guest's station is gone with its socket.
  guest.signal(SIGKILL);
  ASSERT_TRUE(host.waitForText("NO CARRIER", RunningStation::kPatience, &last)) << last.text();
  EXPECT_TRUE(BoardShows(host.screen(), 2, "G1F3")) << host.screen().text();
  const auto gone = Clock::now() + RunningStation::kPatience;
  while (socketsWaiting() > 1 && Clock::now() < gone) std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(socketsWaiting(), 1u);
  expectSavedGame("benada", {"E2E4", "E7E5", "G1F3"});

  // Ann is still there to be called, as whoever has waited longest.
  ASSERT_NO_FATAL_FAILURE(dial("guest"));
  ASSERT_TRUE(other_->waitForText("CONNECT", RunningStation::kPatience, &last)) << last.text();
}

// A session without a terminal is refused in one line, before anything.
TEST_F(GuestOverSsh, ASessionWithoutATerminalIsRefused) {
  const CommandResult refused =
      RunCommand({"ssh", "-T", "-F", server_->clientConfig().string(), "guest-host"});
  ASSERT_TRUE(refused.finished);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.errors, "rookline: a guest's game needs a terminal: connect with ssh -t\n");
  EXPECT_EQ(socketsWaiting(), 0u);
}

}  // namespace
}  // namespace rookline::e2e
