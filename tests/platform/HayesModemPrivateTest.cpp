// The built-in modem's private line between modems on loopback sockets:
// who gets in, what the line between them carries, and how a call ends
// when its bytes are changed on the way.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>

#include "HayesModemRig.h"
#include "platform/modem/LineKey.h"
#include "platform/modem/PrivateLine.h"

#include <sodium.h>

namespace rookline::platform::testing {
namespace {

int ListenOnLoopback(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::listen(fd, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

int ConnectToLoopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  return fd;
}

// A TCP relay between a caller and a modem that keeps every byte it
// carries and can change one of them on its way to the modem.
class Relay {
 public:
  explicit Relay(std::uint16_t target) : target_(target) { listener_ = ListenOnLoopback(port_); }
  ~Relay() {
    for (const int fd : {listener_, caller_, callee_})
      if (fd >= 0) ::close(fd);
  }
  std::uint16_t port() const { return port_; }
  // The byte at this offset of what the caller sends is flipped.
  void flipAt(std::size_t offset) { flipAt_ = offset; }
  // Someone on the path ends the connection both ways.
  void cut() {
    for (int* fd : {&caller_, &callee_})
      if (*fd >= 0) ::close(std::exchange(*fd, -1));
  }

  void service() {
    if (caller_ < 0) {
      caller_ = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (caller_ >= 0) callee_ = ConnectToLoopback(target_);
    }
    if (caller_ >= 0) {
      move(caller_, callee_, toCallee, true);
      move(callee_, caller_, toCaller, false);
    }
  }

  std::string toCallee, toCaller;  // everything carried each way

 private:
  void move(int& from, int& to, std::string& carried, bool mayFlip) {
    if (from < 0 || to < 0) return;
    char buffer[4096];
    const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
      ::close(from);
      ::close(to);
      from = to = -1;
      return;
    }
    if (n < 0) return;
    for (ssize_t i = 0; i < n; ++i) {
      if (mayFlip && carried.size() == flipAt_) buffer[i] = char(buffer[i] ^ 0x20);
      carried.push_back(buffer[i]);
    }
    ASSERT_EQ(::send(to, buffer, std::size_t(n), MSG_NOSIGNAL), n);
  }

  std::uint16_t target_;
  std::uint16_t port_ = 0;
  int listener_ = -1, caller_ = -1, callee_ = -1;
  std::size_t flipAt_ = std::size_t(-1);
};

std::string Dial(std::uint16_t port) {
  return "ATD127.0.0.1:" + std::to_string(port) + "\r";
}

// Two modems with one key, the caller dialling the callee through a relay;
// both online when it returns.
struct RelayedCall {
  explicit RelayedCall(ModemRig& rig, const LineKey& key = LineKey::generate())
      : caller(rig.add(2400, key)), callee(rig.add(2400, key)) {
    callee.type("ATS0=1\r");
    relay.emplace(callee.modem.listeningPort());
    caller.type(Dial(relay->port()));
    online = rig.pumpUntil([&] {
      relay->service();
      return caller.modem.online() && callee.modem.online();
    });
  }
  bool pump(ModemRig& rig, const std::function<bool()>& done) {
    return rig.pumpUntil([&] {
      relay->service();
      return done();
    });
  }

  ModemEnd& caller;
  ModemEnd& callee;
  std::optional<Relay> relay;
  bool online = false;
};

TEST(HayesModemPrivate, TwoModemsWithOneKeyTalkAndTheLineBetweenShowsNothing) {
  ModemRig rig;
  const LineKey key = LineKey::generate();
  RelayedCall call(rig, key);
  ModemEnd& caller = call.caller;
  ModemEnd& callee = call.callee;
  Relay& relay = *call.relay;
  ASSERT_TRUE(call.online) << caller.heard << " / " << callee.heard << "\n"
                           << caller.log.all() << callee.log.all();
  EXPECT_TRUE(caller.heardText("CONNECT 2400"));
  EXPECT_TRUE(callee.heardText("RING\r\n\r\nCONNECT 2400"));
  EXPECT_TRUE(caller.modem.privateLine());
  EXPECT_TRUE(callee.modem.privateLine());
  caller.take();
  callee.take();

  const std::string chat = "Good luck, and mind your queen";
  const std::string board = "\x1b[2J 8 r n b q k b n r";
  caller.type(chat);
  callee.type(board);
  ASSERT_TRUE(call.pump(rig, [&] { return caller.heardText(board) && callee.heardText(chat); }));
  EXPECT_EQ(callee.heard, chat);
  EXPECT_EQ(caller.heard, board);
  EXPECT_EQ(relay.toCallee.find("Good luck"), std::string::npos);
  EXPECT_EQ(relay.toCaller.find("r n b q"), std::string::npos);
  EXPECT_GT(relay.toCallee.size(), chat.size());

  // The station can see that the call is private, and the log says so.
  rig.advance(std::chrono::seconds(1));
  caller.type("+++");
  rig.advance(std::chrono::seconds(1));
  caller.take();
  caller.type("ATI\r");
  EXPECT_NE(caller.take().find("Private line: this call is encrypted"), std::string::npos);
  EXPECT_TRUE(caller.log.has("is private: the key proved"));
  EXPECT_TRUE(callee.log.has("private, the key proved"));
  const std::string code = FormatLineKeyCode(key);
  for (const ModemEnd* end : {&caller, &callee}) {
    EXPECT_FALSE(end->log.has(code.substr(0, 9))) << "a key in the log";
    EXPECT_FALSE(end->log.has(chat));
  }
}

TEST(HayesModemPrivate, ACallerWithoutTheKeyIsLetGoHearingNothing) {
  ModemRig rig;
  ModemEnd& callee = rig.add(2400, LineKey::generate());
  callee.type("ATS0=1\r");
  callee.take();
  struct Case {
    std::string name;
    std::string says;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"a plain client", "ATDT5551234\r[e2e4] hello", "does not speak the private line"},
      {"a wrong key", "", "does not hold this line key"},
  };
  for (const Case& c : cases) {
    ModemEnd* wrongKey = nullptr;
    int client = -1;
    if (c.says.empty()) {
      wrongKey = &rig.add(2400, LineKey::generate());
      wrongKey->type(Dial(callee.modem.listeningPort()));
    } else {
      client = ConnectToLoopback(callee.modem.listeningPort());
      ASSERT_EQ(::send(client, c.says.data(), c.says.size(), MSG_NOSIGNAL), ssize_t(c.says.size()));
    }
    std::string got;
    bool closed = false;
    ASSERT_TRUE(rig.pumpUntil([&] {
      if (wrongKey != nullptr) return wrongKey->heardText("NO CARRIER");
      char buffer[256];
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n > 0) got.append(buffer, std::size_t(n));
      closed = n == 0 || (n < 0 && errno != EAGAIN);
      return closed;
    })) << c.name;
    EXPECT_EQ(got, "") << c.name;
    EXPECT_EQ(callee.take(), "") << c.name << ": the station heard of it";
    EXPECT_FALSE(callee.modem.carrier()) << c.name;
    EXPECT_TRUE(callee.log.has(c.why)) << c.name << "\n" << callee.log.all();
    if (wrongKey != nullptr) {
      EXPECT_FALSE(wrongKey->modem.carrier());
    }
    if (client >= 0) ::close(client);
    rig.settle();
    EXPECT_TRUE(callee.log.has("taking calls on")) << c.name;
  }
}

// The answer goes out when the caller's hello is read, not when something
// else next wakes the modem: a modem woken only by its sockets and its
// deadlines would otherwise sit on it until the caller gives up.
TEST(HayesModemPrivate, TheAnswerGoesOutAsSoonAsTheHelloIsRead) {
  ModemRig rig;
  const LineKey key = LineKey::generate();
  ModemEnd& callee = rig.add(2400, key);
  callee.type("ATS0=1\r");
  const int client = ConnectToLoopback(callee.modem.listeningPort());
  ASSERT_TRUE(rig.pumpUntil([&] { return callee.log.has("proving the line key"); }));
  PrivateHandshake caller(PrivateRole::Caller, key);
  const auto hello = caller.takeOutput();
  ASSERT_EQ(::send(client, hello.data(), hello.size(), MSG_NOSIGNAL), ssize_t(hello.size()));
  // Serviced once, when its socket says the hello is there, as a waiter would.
  std::vector<pollfd> fds;
  callee.modem.pollFds(fds);
  ASSERT_EQ(::poll(fds.data(), fds.size(), 2000), 1);
  callee.modem.service();
  std::string answer;
  for (int round = 0; round < 20 && answer.size() < kPrivateAnswerBytes; ++round) {
    pollfd fd{client, POLLIN, 0};
    ::poll(&fd, 1, 50);
    char buffer[128];
    const ssize_t n = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) answer.append(buffer, std::size_t(n));
  }
  EXPECT_EQ(answer.size(), kPrivateAnswerBytes);
  ::close(client);
}

// A stranger that says nothing is given the time a caller with the key
// takes to send its first message, far less than the whole handshake's.
TEST(HayesModemPrivate, ACallerThatSaysNothingIsLetGoAfterTheHandshakeTime) {
  ModemRig rig;
  ModemEnd& callee = rig.add(2400, LineKey::generate());
  callee.type("ATS0=1\r");
  callee.take();
  const int client = ConnectToLoopback(callee.modem.listeningPort());
  ASSERT_TRUE(rig.pumpUntil([&] { return callee.log.has("proving the line key"); }));
  rig.advance(HayesModem::kHelloTime - std::chrono::milliseconds(1));
  EXPECT_FALSE(callee.log.has("let go"));
  rig.advance(std::chrono::milliseconds(1));
  EXPECT_LE(HayesModem::kHelloTime * 4, HayesModem::kHandshakeTime);
  EXPECT_TRUE(callee.log.has("the line key was not proved: no first message within 2 s"))
      << callee.log.all();
  EXPECT_EQ(callee.take(), "");
  char byte = 0;
  rig.settle();
  EXPECT_EQ(::recv(client, &byte, 1, 0), 0);  // let go, and told nothing
  ::close(client);
}

// A caller still proving the key does not make the line busy: the modem
// keeps listening and screens callers side by side, so a friend gets in
// while strangers are being screened, and one stranger too many lets the
// one screened longest go.
TEST(HayesModemPrivate, StrangersBeingScreenedDoNotKeepAFriendOut) {
  ModemRig rig;
  const LineKey key = LineKey::generate();
  ModemEnd& callee = rig.add(2400, key);
  callee.type("ATS0=1\r");
  callee.take();
  const std::uint16_t port = callee.modem.listeningPort();
  std::vector<int> strangers;
  for (std::size_t i = 0; i < HayesModem::kMaxScreening + 1; ++i) {
    strangers.push_back(ConnectToLoopback(port));
    ASSERT_TRUE(rig.pumpUntil([&] {
      return std::count_if(callee.log.lines.begin(), callee.log.lines.end(),
                           [](const std::string& line) {
                             return line.find("proving the line key") != std::string::npos;
                           }) == std::ptrdiff_t(strangers.size());
    })) << callee.log.all();
  }
  EXPECT_TRUE(callee.log.has("let go: room for a newer caller")) << callee.log.all();
  char byte = 0;
  rig.settle();
  EXPECT_EQ(::recv(strangers[0], &byte, 1, MSG_DONTWAIT), 0);  // the oldest, let go unanswered

  ModemEnd& friendly = rig.add(2400, key);
  friendly.type(Dial(port));
  ASSERT_TRUE(rig.pumpUntil([&] { return friendly.modem.online() && callee.modem.online(); }))
      << friendly.heard << " / " << callee.heard << callee.log.all();
  EXPECT_TRUE(callee.modem.privateLine());
  // Once a call rings, the strangers left find the line in use.
  EXPECT_TRUE(callee.log.has("let go: the line is in use")) << callee.log.all();
  for (std::size_t i = 1; i < strangers.size(); ++i) {
    EXPECT_EQ(::recv(strangers[i], &byte, 1, MSG_DONTWAIT), 0) << i;
    ::close(strangers[i]);
  }
  ::close(strangers[0]);
}

// A caller whose first message proved the key has the whole handshake time
// for the rest.
TEST(HayesModemPrivate, ACallerThatProvedTheKeyHasTheHandshakeTime) {
  ModemRig rig;
  const LineKey key = LineKey::generate();
  ModemEnd& callee = rig.add(2400, key);
  callee.type("ATS0=1\r");
  const int client = ConnectToLoopback(callee.modem.listeningPort());
  PrivateHandshake caller(PrivateRole::Caller, key);
  const auto hello = caller.takeOutput();
  ASSERT_EQ(::send(client, hello.data(), hello.size(), MSG_NOSIGNAL), ssize_t(hello.size()));
  ASSERT_TRUE(rig.pumpUntil([&] {
    pollfd fd{client, POLLIN, 0};
    return ::poll(&fd, 1, 0) == 1;
  }));
  rig.advance(HayesModem::kHelloTime * 2);
  EXPECT_FALSE(callee.log.has("let go")) << callee.log.all();
  rig.advance(HayesModem::kHandshakeTime - HayesModem::kHelloTime * 2);
  EXPECT_TRUE(callee.log.has("the line key was not proved within 10 s")) << callee.log.all();
  ::close(client);
}

TEST(HayesModemPrivate, APlainAnsweringModemGivesAKeyedCallerNoCarrier) {
  ModemRig rig;
  ModemEnd& caller = rig.add(2400, LineKey::generate());
  ModemEnd& callee = rig.add();
  callee.type("ATS0=1\r");
  caller.type(Dial(callee.modem.listeningPort()));
  ASSERT_TRUE(rig.pumpUntil([&] { return callee.modem.online(); }));
  callee.type("Welcome\r\n");
  ASSERT_TRUE(rig.pumpUntil([&] { return caller.heardText("NO CARRIER"); }));
  EXPECT_FALSE(caller.heardText("CONNECT"));
  EXPECT_TRUE(caller.log.has("the answering side does not speak the private line"));
}

TEST(HayesModemPrivate, ThePhoneBookEntrysKeyWins) {
  ModemRig rig;
  const LineKey entryKey = LineKey::generate();
  ModemEnd& caller = rig.add(2400, LineKey::generate());
  ModemEnd& callee = rig.add(2400, entryKey);
  callee.type("ATS0=1\r");
  std::ofstream(rig.phoneBook()) << "555-1234 127.0.0.1:" << callee.modem.listeningPort()
                                 << " key=" << FormatLineKeyCode(entryKey) << "\n";
  std::filesystem::permissions(rig.phoneBook(), std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_write);
  caller.type("ATDT555-1234\r");
  ASSERT_TRUE(rig.pumpUntil([&] { return caller.modem.online() && callee.modem.online(); }))
      << caller.log.all();
  EXPECT_TRUE(caller.modem.privateLine());
  EXPECT_TRUE(caller.log.has("with its own line key"));
}

// A key in a phone book others may read is theirs too: the entry is
// skipped, and its number leads nowhere, never to a call in the clear.
TEST(HayesModemPrivate, AKeyInAPhoneBookOthersMayReadIsNotUsed) {
  namespace fs = std::filesystem;
  for (const fs::perms others : {fs::perms::group_read, fs::perms::others_read,
                                 fs::perms::others_write}) {
    ModemRig rig;
    const LineKey key = LineKey::generate();
    ModemEnd& caller = rig.add(2400);  // no key of its own
    ModemEnd& callee = rig.add(2400);  // answers in the clear
    callee.type("ATS0=1\r");
    std::ofstream(rig.phoneBook()) << "555-1234 127.0.0.1:" << callee.modem.listeningPort()
                                   << " key=" << FormatLineKeyCode(key) << "\n";
    fs::permissions(rig.phoneBook(), fs::perms::owner_read | fs::perms::owner_write | others);
    caller.type("ATDT555-1234\r");
    ASSERT_TRUE(rig.pumpUntil([&] { return caller.heardText("NO CARRIER"); }))
        << caller.heard << caller.log.all();
    EXPECT_FALSE(caller.heardText("CONNECT"));
    EXPECT_FALSE(callee.heardText("RING"));
    EXPECT_TRUE(caller.log.has("may be read or changed by others (chmod 600 it)"))
        << caller.log.all();
    caller.take();
    caller.type("ATI2\r");
    ASSERT_TRUE(rig.pumpUntil([&] { return caller.heardText("OK"); }));
    EXPECT_TRUE(caller.heardText("chmod 600")) << caller.heard;
    EXPECT_FALSE(caller.heardText(FormatLineKeyCode(key).substr(0, 9))) << caller.heard;
  }
}

// A withheld entry's number whose digits also spell an IPv4 address and
// port leads nowhere too, never to that address in the clear.
TEST(HayesModemPrivate, AWithheldEntrysDigitsAreNotDialledAsAnAddress) {
  ModemRig rig;
  ModemEnd& caller = rig.add(2400);
  ModemEnd& callee = rig.add(2400);  // would answer in the clear
  callee.type("ATS0=1\r");
  const std::string digits = "127000000001" + std::to_string(callee.modem.listeningPort());
  std::ofstream(rig.phoneBook()) << digits << " 127.0.0.1:" << callee.modem.listeningPort()
                                 << " key=" << FormatLineKeyCode(LineKey::generate()) << "\n";
  std::filesystem::permissions(rig.phoneBook(), std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_write |
                                                    std::filesystem::perms::others_read);
  caller.type("ATDT" + digits + "\r");
  ASSERT_TRUE(rig.pumpUntil([&] { return caller.heardText("NO CARRIER"); }))
      << caller.heard << caller.log.all();
  rig.settle();
  EXPECT_FALSE(caller.heardText("CONNECT")) << caller.heard;
  EXPECT_FALSE(callee.heardText("RING")) << callee.heard;
}

// What reaches a station's screen from its modem: printable text and line
// ends, never a handshake's bytes.
bool OnlyText(const std::string& heard) {
  return std::all_of(heard.begin(), heard.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x20 && byte < 0x7F) || c == '\r' || c == '\n';
  });
}

// A private call that fails says why, after NO CARRIER, on the screen of
// the station that can do something about it, in one plain sentence.
TEST(HayesModemPrivate, AFailedPrivateCallSaysWhyToTheStationThatCanAct) {
  {  // the wrong key: the caller is told; the answerer hears nothing. An
     // answerer of the private line's version 1 lets the caller go just
     // as silently, so the caller cannot tell which it was.
    ModemRig rig;
    ModemEnd& caller = rig.add(2400, LineKey::generate());
    ModemEnd& callee = rig.add(2400, LineKey::generate());
    callee.type("ATS0=1\r");
    callee.take();
    caller.type(Dial(callee.modem.listeningPort()));
    ASSERT_TRUE(rig.pumpUntil([&] { return caller.heardText("NO CARRIER"); })) << caller.heard;
    rig.settle();
    EXPECT_TRUE(caller.heardText("NO CARRIER\r\nThe other station holds another line key, or "
                                 "speaks an older private line.\r\n"))
        << caller.heard;
    EXPECT_EQ(callee.take(), "");
  }
  {  // an answerer without a key: both told, and no handshake byte shown
    ModemRig rig;
    ModemEnd& caller = rig.add(2400, LineKey::generate());
    ModemEnd& callee = rig.add(2400);
    callee.type("ATS0=1\r");
    callee.take();
    caller.type(Dial(callee.modem.listeningPort()));
    ASSERT_TRUE(rig.pumpUntil([&] {
      return caller.heardText("NO CARRIER") && callee.heardText("NO CARRIER");
    })) << caller.heard << " / " << callee.heard;
    rig.settle();
    EXPECT_TRUE(callee.heardText("CONNECT 2400\r\n\r\nNO CARRIER\r\n"
                                 "This station has no line key; the caller wanted a private "
                                 "line.\r\n"))
        << callee.heard;
    EXPECT_TRUE(OnlyText(callee.heard)) << callee.heard;
    EXPECT_TRUE(caller.heardText(
        "NO CARRIER\r\nThe other station has no line key; this call was to be private.\r\n"))
        << caller.heard;
    EXPECT_FALSE(caller.heardText("CONNECT"));
  }
  {  // a key in a phone book others may read
    ModemRig rig;
    ModemEnd& caller = rig.add(2400);
    std::ofstream(rig.phoneBook()) << "555-1234 127.0.0.1:7 key="
                                   << FormatLineKeyCode(LineKey::generate()) << "\n";
    std::filesystem::permissions(rig.phoneBook(), std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::owner_write |
                                                      std::filesystem::perms::group_read);
    caller.type("ATDT555-1234\r");
    rig.settle();
    const std::string book = rig.phoneBook().string();
    EXPECT_TRUE(caller.heardText("NO CARRIER\r\n" + book +
                                 " holds a key but others may read it: chmod 600 " + book +
                                 ".\r\n"))
        << caller.heard;
  }
}

// A keyed caller that meets an answering side saying nothing gives up after
// the handshake's own time, not after what is left of S7.
TEST(HayesModemPrivate, AKeyedCallerGivesUpWithinTheHandshakeTime) {
  ModemRig rig;
  ModemEnd& caller = rig.add(2400, LineKey::generate());
  std::uint16_t port = 0;
  const int listener = ListenOnLoopback(port);
  caller.type(Dial(port));
  ASSERT_TRUE(rig.pumpUntil([&] { return caller.log.has("proving the line key"); }))
      << caller.log.all();
  rig.advance(HayesModem::kHandshakeTime - std::chrono::seconds(1));
  EXPECT_FALSE(caller.heardText("NO CARRIER"));
  rig.advance(std::chrono::seconds(1));
  EXPECT_TRUE(caller.heardText(
      "NO CARRIER\r\nThe other station does not speak the private line.\r\n"))
      << caller.heard;
  EXPECT_LT(HayesModem::kHandshakeTime, std::chrono::seconds(30));
  ::close(listener);
}

// Between modems without keys the line is as it always was: a caller's
// bytes reach the station exactly, even one whose first byte is the one a
// private caller's first message starts with (held back a moment only).
TEST(HayesModemPrivate, ACallInTheClearCarriesEveryByteAsBefore) {
  ModemRig rig;
  ModemEnd& caller = rig.add(2400);
  ModemEnd& callee = rig.add(2400);
  rig.connect(caller, callee);
  const std::string text = std::string("\x01") + "A plain caller's Ctrl-A, then text";
  caller.type(text);
  rig.settle();
  rig.advance(HayesModem::kHelloHold);
  ASSERT_TRUE(rig.pumpUntil([&] { return callee.heard.size() >= text.size(); }))
      << callee.heard;
  EXPECT_EQ(callee.take(), text);
  callee.type("and back");
  ASSERT_TRUE(rig.pumpUntil([&] { return caller.heardText("and back"); }));
  EXPECT_EQ(caller.take(), "and back");
}

TEST(HayesModemPrivate, AChangedByteEndsTheCallAtBothEndsAndIsNeverHandedOn) {
  ModemRig rig;
  RelayedCall call(rig);
  ModemEnd& caller = call.caller;
  ModemEnd& callee = call.callee;
  Relay& relay = *call.relay;
  ASSERT_TRUE(call.online);
  caller.type("first");
  ASSERT_TRUE(call.pump(rig, [&] { return callee.heardText("first"); }));
  caller.take();
  callee.take();
  relay.flipAt(relay.toCallee.size() + 5);  // inside the next record
  caller.type("second");
  ASSERT_TRUE(call.pump(rig, [&] {
    return callee.heardText("NO CARRIER") && caller.heardText("NO CARRIER");
  })) << callee.heard << " / " << caller.heard;
  EXPECT_EQ(callee.take(), "\r\nNO CARRIER\r\n");
  EXPECT_TRUE(callee.log.has("the private line failed its check"));
  EXPECT_FALSE(caller.modem.carrier());
  EXPECT_FALSE(callee.modem.carrier());
}

// The side that hangs up sends the call's last record, so the other side
// tells a hang-up from a cut by someone on the way, online or with the
// call held in command mode; NO CARRIER stays the result either way.
TEST(HayesModemPrivate, ACutIsToldFromAHangUp) {
  struct Case {
    std::string name;
    bool cut;
    bool held;
  };
  const std::string cutSentence = "The line was cut: the other station did not hang up.\r\n";
  for (const Case& c : {Case{"hang-up", false, false}, Case{"cut", true, false},
                        Case{"hang-up, held", false, true}, Case{"cut, held", true, true}}) {
    ModemRig rig;
    RelayedCall call(rig);
    ASSERT_TRUE(call.online) << c.name;
    ModemEnd& caller = call.caller;
    ModemEnd& callee = call.callee;
    caller.take();
    callee.take();
    if (c.held) {
      rig.advance(std::chrono::seconds(1));
      callee.type("+++");
      rig.advance(std::chrono::seconds(1));
      ASSERT_EQ(callee.take(), "\r\nOK\r\n") << c.name;
    }
    if (c.cut)
      call.relay->cut();
    else
      caller.modem.close();  // DTR down: the caller's station hangs up
    ASSERT_TRUE(call.pump(rig, [&] { return callee.heardText("NO CARRIER") || (callee.listen(), false); }))
        << c.name << ": " << callee.heard;
    rig.settle();
    EXPECT_EQ(callee.take(), "\r\nNO CARRIER\r\n" + (c.cut ? cutSentence : "")) << c.name;
    EXPECT_FALSE(callee.modem.carrier()) << c.name;
    EXPECT_TRUE(callee.log.has(c.cut ? "the line was cut" : "the other side hung up"))
        << c.name << callee.log.all();
    if (c.cut) {
      ASSERT_TRUE(call.pump(rig, [&] { return caller.heardText("NO CARRIER") || (caller.listen(), false); }))
          << c.name;
      rig.settle();
      EXPECT_TRUE(caller.heardText("\r\nNO CARRIER\r\n" + cutSentence)) << c.name << caller.heard;
    }
  }
}

// A recorded first message, played again, opens (it was made with the
// key): the answering modem remembers the first messages it answered and
// lets a repeat go at once, without a byte or a wait.
TEST(HayesModemPrivate, AReplayedFirstMessageIsLetGoUnanswered) {
  ModemRig rig;
  const LineKey key = LineKey::generate();
  ModemEnd& callee = rig.add(2400, key);
  callee.type("ATS0=1\r");
  callee.take();
  PrivateHandshake recorded(PrivateRole::Caller, key);
  const auto hello = recorded.takeOutput();
  const auto callWith = [&](std::string& got) {
    const int client = ConnectToLoopback(callee.modem.listeningPort());
    EXPECT_EQ(::send(client, hello.data(), hello.size(), MSG_NOSIGNAL), ssize_t(hello.size()));
    bool closed = false;
    rig.pumpUntil([&] {
      char buffer[128];
      const ssize_t n = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) got.append(buffer, std::size_t(n));
      closed = n == 0 || (n < 0 && errno != EAGAIN);
      return closed || got.size() >= kPrivateAnswerBytes;
    });
    ::close(client);
    return closed;
  };
  std::string first, again;
  EXPECT_FALSE(callWith(first));
  EXPECT_EQ(first.size(), kPrivateAnswerBytes);  // answered, and of no use without the secret
  rig.settle();
  EXPECT_TRUE(callWith(again));  // no time passes: let go at once
  EXPECT_EQ(again, "");
  EXPECT_TRUE(callee.log.has("answered before: a replay")) << callee.log.all();
  EXPECT_EQ(callee.take(), "");
}

// A modem without a key holds a call's first bytes while they may be a
// private caller's first message. Once the caller hangs up they cannot be
// one, and they are the station's, before NO CARRIER, even with the call
// held in command mode as they waited.
TEST(HayesModemPrivate, BytesHeldAsAPossibleHelloReachTheStationWhenTheCallerHangsUp) {
  ModemRig rig;
  ModemEnd& caller = rig.add(2400);
  ModemEnd& callee = rig.add(2400);
  callee.type("ATS12=5\r");  // a tenth of a second's guard: the escape fits in the hold
  rig.connect(caller, callee);
  const std::string opening = std::string(1, char(kPrivateLineVersion)) + "abc";
  caller.type(opening);
  rig.settle();
  EXPECT_EQ(callee.take(), "");  // held
  rig.advance(std::chrono::milliseconds(200));
  callee.type("+++");
  rig.advance(std::chrono::milliseconds(200));
  ASSERT_EQ(callee.take(), "\r\nOK\r\n");
  ASSERT_LT(std::chrono::milliseconds(400), HayesModem::kHelloHold);
  caller.modem.close();
  ASSERT_TRUE(rig.pumpUntil([&] { return callee.heardText("NO CARRIER") || (callee.listen(), false); }))
      << callee.heard;
  EXPECT_EQ(callee.take(), opening + "\r\nNO CARRIER\r\n");
}

// A caller of the private line's version 1 that proves the key is told
// this modem's version in one byte and let go, which such a caller reports
// as "does not speak the private line"; its station never rings.
TEST(HayesModemPrivate, AVersion1CallerWithTheKeyHearsOneByteAndIsLetGo) {
  ModemRig rig;
  const LineKey key = LineKey::generate();
  ModemEnd& callee = rig.add(2400, key);
  callee.type("ATS0=1\r");
  callee.take();
  ASSERT_TRUE(SodiumReady());
  std::array<std::uint8_t, 32> helloKey{};
  crypto_kdf_derive_from_key(helloKey.data(), helloKey.size(), 1, "Rookline", key.bytes().data());
  std::vector<std::uint8_t> hello(1 + 32, 0x33);
  hello[0] = kOldPrivateLineVersion;
  std::array<std::uint8_t, crypto_auth_BYTES> tag{};
  crypto_auth(tag.data(), hello.data(), hello.size(), helloKey.data());
  hello.insert(hello.end(), tag.begin(), tag.end());
  ASSERT_EQ(hello.size(), kOldPrivateHelloBytes);

  const int client = ConnectToLoopback(callee.modem.listeningPort());
  ASSERT_EQ(::send(client, hello.data(), hello.size(), MSG_NOSIGNAL), ssize_t(hello.size()));
  std::string got;
  ASSERT_TRUE(rig.pumpUntil([&] {
    char buffer[16];
    const ssize_t n = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) got.append(buffer, std::size_t(n));
    return n == 0 || (n < 0 && errno != EAGAIN);
  }));
  EXPECT_EQ(got, std::string(1, char(kPrivateLineVersion)));
  EXPECT_TRUE(callee.log.has("speaks the private line's version 1")) << callee.log.all();
  EXPECT_EQ(callee.take(), "");
  ::close(client);
}

}  // namespace
}  // namespace rookline::platform::testing
