// Calls between built-in modems over loopback sockets (127.0.0.1 only),
// with every time-out, ring and guard time on the fake clock.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "HayesModemRig.h"
#include "platform/modem/TcpListener.h"
#include "platform/pc/KeyBuffer.h"
#include "support/ScriptedWaiter.h"

namespace rookline::platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::ModemEnd;
using testing::ModemRig;

std::string dialTo(const ModemEnd& callee) {
  return "ATDT127.0.0.1:" + std::to_string(callee.modem.listeningPort()) + "\r";
}

// A new socket (blocking unless flags say otherwise) connected to
// 127.0.0.1:port; whether the connect succeeded at once is in `connected`.
int ConnectLoopback(std::uint16_t port, int flags, bool& connected) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  return fd;
}

// A socket of the test's own on 127.0.0.1: bound only (a port where
// nothing answers), or listening.
class RawSocket {
 public:
  explicit RawSocket(bool listening, int backlog = 4) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (listening) {
      EXPECT_EQ(::listen(fd_, backlog), 0);
    }
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~RawSocket() { ::close(fd_); }
  int fd() const { return fd_; }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

TEST(HayesModemCalls, AnsweredOnTheFirstRingAndEightBitClean) {
  ModemRig rig;
  auto& caller = rig.add(2400);
  auto& callee = rig.add(9600);
  callee.type("ATS0=1\r");
  ASSERT_NE(callee.modem.listeningPort(), 0);
  EXPECT_EQ(callee.take(), "ATS0=1\r\r\nOK\r\n");
  caller.type(dialTo(callee));
  ASSERT_TRUE(rig.pumpUntil([&] { return caller.heardText("CONNECT"); }));
  EXPECT_EQ(callee.take(), "\r\nRING\r\n\r\nCONNECT 9600\r\n");
  EXPECT_EQ(caller.take(), dialTo(callee) + "\r\nCONNECT 2400\r\n");
  EXPECT_TRUE(caller.modem.carrier());
  EXPECT_TRUE(callee.modem.carrier());

  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(char(b));
  caller.type(all);
  callee.type(all + "back");
  ASSERT_TRUE(
      rig.pumpUntil([&] { return callee.heard.size() >= 256 && caller.heard.size() >= 260; }));
  EXPECT_EQ(callee.take(), all);
  EXPECT_EQ(caller.take(), all + "back");
}

// The chess clock's line: the built-in modem paces nothing, and a TCP
// call gives the kernel's round trip (loopback: well under a second);
// with no call up there is none.
TEST(HayesModemCalls, ATcpCallGivesItsRoundTripAndIsNotPaced) {
  ModemRig rig;
  auto& caller = rig.add(2400);
  auto& callee = rig.add();
  EXPECT_FALSE(caller.modem.pacedByRate());
  EXPECT_FALSE(caller.modem.measuredRoundTrip());
  rig.connect(caller, callee);
  caller.type("ping");
  ASSERT_TRUE(rig.pumpUntil([&] { return callee.heardText("ping"); }));
  const std::optional<Duration> roundTrip = caller.modem.measuredRoundTrip();
  ASSERT_TRUE(roundTrip);
  EXPECT_GT(*roundTrip, Duration::zero());
  EXPECT_LT(*roundTrip, seconds(1));
  EXPECT_TRUE(callee.modem.measuredRoundTrip());
}

// What the station wrote waits in the modem until the line takes it, and
// a hang-up then throws it away: allSent() tells the station when its
// words have left.
TEST(HayesModemCalls, AllSentOnceTheLineHasTakenWhatWasWritten) {
  ModemRig rig;
  auto& caller = rig.add();
  auto& callee = rig.add();
  rig.connect(caller, callee);
  EXPECT_TRUE(callee.modem.allSent());
  for (const char c : std::string("goodbye")) ASSERT_TRUE(callee.modem.write(std::uint8_t(c)));
  EXPECT_FALSE(callee.modem.allSent());
  ASSERT_TRUE(rig.pumpUntil([&] { return callee.modem.allSent(); }));
  ASSERT_TRUE(rig.pumpUntil([&] { return caller.heardText("goodbye"); }));
}

TEST(HayesModemCalls, DigitResultsForRingAndConnect) {
  ModemRig rig;
  auto& caller = rig.add(2400);
  auto& callee = rig.add(9600);
  callee.type("ATE0V0S0=1\r");
  caller.type("ATE0V0\r");
  rig.serviceAll();
  caller.take();
  callee.take();
  caller.type(dialTo(callee));
  ASSERT_TRUE(rig.pumpUntil([&] { return caller.modem.online(); }));
  EXPECT_EQ(callee.take(), "2\r12\r");
  EXPECT_EQ(caller.take(), "10\r");
}

// The caller is connected as soon as the connection is made; what it sends
// while the callee rings waits in the line and follows the callee's CONNECT.
TEST(HayesModemCalls, RingsUntilTheCountReachesS0WhileTheCallersBytesWait) {
  ModemRig rig;
  auto& caller = rig.add();
  auto& callee = rig.add();
  callee.type("ATE0S0=3\r");
  callee.take();
  caller.type(dialTo(callee));
  ASSERT_TRUE(rig.pumpUntil([&] { return callee.heardText("RING"); }));
  rig.settle();
  EXPECT_EQ(callee.take(), "\r\nRING\r\n");
  EXPECT_TRUE(caller.modem.online());
  EXPECT_EQ(caller.take(), dialTo(callee) + "\r\nCONNECT 2400\r\n");
  caller.type("early");
  EXPECT_EQ(callee.modem.nextDeadline(), rig.clock.now() + HayesModem::kRingInterval);

  rig.advance(HayesModem::kRingInterval - milliseconds(1));
  rig.settle();
  EXPECT_EQ(callee.take(), "");
  rig.advance(milliseconds(1));
  EXPECT_EQ(callee.take(), "\r\nRING\r\n");
  EXPECT_EQ(callee.modem.sRegister(1), 2);
  EXPECT_FALSE(callee.modem.carrier());
  rig.advance(HayesModem::kRingInterval);
  ASSERT_TRUE(rig.pumpUntil([&] { return callee.heardText("early"); }));
  EXPECT_EQ(callee.take(), "\r\nRING\r\n\r\nCONNECT 2400\r\nearly");
  EXPECT_EQ(callee.modem.sRegister(1), 3);
}

TEST(HayesModemCalls, AnsweredByHandWithAta) {
  ModemRig rig;
  auto& caller = rig.add();
  auto& callee = rig.add();
  callee.type("ATE0S0=9\r");
  caller.type(dialTo(callee));
  ASSERT_TRUE(rig.pumpUntil([&] { return callee.heardText("RING"); }));
  callee.type("ATA\r");
  ASSERT_TRUE(rig.pumpUntil([&] { return caller.modem.online(); }));
  EXPECT_TRUE(callee.modem.online());
  EXPECT_TRUE(callee.take().ends_with("\r\nRING\r\n\r\nCONNECT 2400\r\n"));
}

// A modem with a call up, or one ringing, does not listen: a second caller
// is refused and hears BUSY (or NO CARRIER when its result set has no
// BUSY), without ever being connected.
TEST(HayesModemCalls, SecondCallerHearsBusy) {
  struct Case {
    const char* calleeSetup;
    bool firstCallUp;
    const char* secondSetup;
    const char* secondHears;
  } cases[] = {
      {"ATS0=1\r", true, "ATE0\r", "\r\nBUSY\r\n"},
      {"ATS0=5\r", false, "ATE0\r", "\r\nBUSY\r\n"},
      {"ATS0=1\r", true, "ATE0X2\r", "\r\nNO CARRIER\r\n"},
  };
  for (const auto& c : cases) {
    ModemRig rig;
    auto& first = rig.add();
    auto& callee = rig.add();
    auto& second = rig.add();
    callee.type(c.calleeSetup);
    first.type(dialTo(callee));
    if (c.firstCallUp)
      ASSERT_TRUE(rig.pumpUntil([&] { return callee.modem.online(); }));
    else
      ASSERT_TRUE(rig.pumpUntil([&] { return callee.heardText("RING"); }));
    callee.take();
    second.type(c.secondSetup);
    second.take();
    second.type(dialTo(callee));
    ASSERT_TRUE(rig.pumpUntil([&] { return !second.heard.empty(); })) << c.calleeSetup;
    EXPECT_EQ(second.take(), c.secondHears) << c.calleeSetup;
    // The first call is untouched and the callee said nothing about it.
    rig.settle();
    EXPECT_EQ(callee.take(), "") << c.calleeSetup;
    EXPECT_TRUE(first.modem.online());
    EXPECT_EQ(callee.modem.online(), c.firstCallUp);
    EXPECT_FALSE(second.modem.carrier());
  }
}

TEST(HayesModemCalls, RefusedConnectionIsBusy) {
  ModemRig rig;
  auto& caller = rig.add();
  const RawSocket nobody(false);  // holds the port, answers nothing
  caller.type("ATE0\r");
  caller.take();
  caller.type("ATDT127.0.0.1:" + std::to_string(nobody.port()) + "\r");
  ASSERT_TRUE(rig.pumpUntil([&] { return !caller.heard.empty(); }));
  EXPECT_EQ(caller.take(), "\r\nBUSY\r\n");
  EXPECT_FALSE(caller.modem.carrier());
}

// A listener whose queue of waiting connections is full: the system drops
// new connection requests, so a connect to it stays in progress.
class NeverConnects {
 public:
  NeverConnects() : server_(true, 0) {
    for (int i = 0; i < 16 && !full_; ++i) {
      bool connected = false;
      const int fd = ConnectLoopback(server_.port(), SOCK_NONBLOCK, connected);
      fillers_.push_back(fd);
      pollfd p{fd, POLLOUT, 0};
      full_ = ::poll(&p, 1, 100) == 0;  // this one waits: the queue is full
    }
  }
  ~NeverConnects() {
    for (const int fd : fillers_) ::close(fd);
  }
  bool full() const { return full_; }
  std::string dial() const { return "ATDT127.0.0.1:" + std::to_string(server_.port()) + "\r"; }

 private:
  RawSocket server_;
  std::vector<int> fillers_;
  bool full_ = false;
};

// Whether a connection to the port on 127.0.0.1 is refused at once.
bool Refused(std::uint16_t port) {
  bool connected = false;
  const int fd = ConnectLoopback(port, 0, connected);
  const bool refused = !connected && errno == ECONNREFUSED;
  ::close(fd);
  return refused;
}

// While it places a call the modem takes none (the line is in use); it
// listens again once the dial has failed.
TEST(HayesModemCalls, NoConnectionWithinS7IsNoCarrier) {
  ModemRig rig;
  auto& caller = rig.add();
  const NeverConnects nowhere;
  ASSERT_TRUE(nowhere.full());
  caller.type("ATE0S7=10S0=1\r");
  caller.take();
  const std::uint16_t port = caller.modem.listeningPort();
  caller.type(nowhere.dial());
  rig.settle();
  EXPECT_TRUE(Refused(port));
  EXPECT_EQ(caller.modem.nextDeadline(), rig.clock.now() + seconds(10));
  rig.advance(seconds(10) - milliseconds(1));
  rig.settle();
  EXPECT_EQ(caller.take(), "");
  rig.advance(milliseconds(1));
  EXPECT_EQ(caller.take(), "\r\nNO CARRIER\r\n");
  EXPECT_EQ(caller.modem.nextDeadline(), kForever);
  EXPECT_EQ(caller.modem.listeningPort(), port);
  EXPECT_FALSE(Refused(port));
  EXPECT_TRUE(caller.log.has("NO CARRIER: no connection to 127.0.0.1:"));
}

// The diagnostic log tells where each dial led and how it ended, and what
// the answering modem did, with byte counts and no content.
TEST(HayesModemCalls, TheLogTellsAFailedAndAGoodCall) {
  ModemRig rig;
  auto& caller = rig.add();
  auto& callee = rig.add();
  callee.type("ATS0=1\r");
  const std::string port = std::to_string(callee.modem.listeningPort());
  { std::ofstream(rig.phoneBook()) << "555-1234 127.0.0.1:" << port << "\nnonsense\n"; }
  caller.type("ATDT 555-0000\r");
  caller.type("ATDT 555-1234\r");
  ASSERT_TRUE(rig.pumpUntil([&] { return callee.modem.online(); }));
  caller.type("secret move e2e4");
  ASSERT_TRUE(rig.pumpUntil([&] { return callee.heardText("e2e4"); }));
  caller.modem.close();
  ASSERT_TRUE(rig.pumpUntil([&] { return !callee.modem.carrier(); }));
  const std::string book = rig.phoneBook().string();
  for (const std::string& line : std::vector<std::string>{
           "modem: DTR up, 2400 bit/s",
           "modem: phone book " + book + " line 2 skipped: a number and an address are needed",
           "modem: dial \"555-0000\": not in the phone book (1 entries)",
           "modem: NO CARRIER: the number leads nowhere",
           "modem: dial \"555-1234\": phone book entry 5551234 -> 127.0.0.1:" + port,
           "modem: connected to 127.0.0.1:" + port,
           "modem: DTR down: hang up (&D2)",
           "modem: call ended (DTR down): 16 bytes sent, 0 received",
       })
    EXPECT_TRUE(caller.log.has(line)) << line << "\nnot in:\n" << caller.log.all();
  for (const std::string& line : std::vector<std::string>{
           "modem: taking calls on 127.0.0.1:" + port,
           "modem: incoming call from 127.0.0.1:",
           "modem: answered after 1 ring(s)",
           "modem: line in use: not listening",
           "modem: call ended (closed by the other side): 0 bytes sent, 16 received",
           "modem: NO CARRIER",
       })
    EXPECT_TRUE(callee.log.has(line)) << line << "\nnot in:\n" << callee.log.all();
  EXPECT_FALSE(caller.log.has("e2e4"));
  EXPECT_FALSE(callee.log.has("e2e4"));
}

TEST(HayesModemCalls, AByteFromTheStationAbandonsTheDial) {
  ModemRig rig;
  auto& caller = rig.add();
  const NeverConnects nowhere;
  ASSERT_TRUE(nowhere.full());
  caller.type("ATE0\r");
  caller.take();
  caller.type(nowhere.dial());
  rig.settle();
  EXPECT_EQ(caller.take(), "");
  EXPECT_TRUE(caller.modem.readyToSend());
  caller.type("x");
  EXPECT_EQ(caller.take(), "\r\nNO CARRIER\r\n");
  EXPECT_EQ(caller.modem.nextDeadline(), kForever);
  // Back in command mode: the next byte is a command again.
  caller.type("AT\r");
  EXPECT_EQ(caller.take(), "\r\nOK\r\n");
}

// A call hung up before it was answered, from either end: the caller
// hears NO CARRIER, the callee rings no more, and takes the next call.
TEST(HayesModemCalls, UnansweredCallEndedByEitherSide) {
  for (const bool calleeLetsGo : {true, false}) {
    SCOPED_TRACE(calleeLetsGo ? "the callee drops DTR" : "the caller drops DTR");
    ModemRig rig;
    auto& caller = rig.add();
    auto& callee = rig.add();
    callee.type("ATE0S0=9\r");
    callee.take();
    caller.type("ATE0\r");
    caller.take();
    caller.type(dialTo(callee));
    ASSERT_TRUE(rig.pumpUntil([&] { return callee.heardText("RING"); }));
    EXPECT_EQ(caller.take(), "\r\nCONNECT 2400\r\n");
    if (calleeLetsGo) {
      callee.modem.close();  // the ringing call is let go
      ASSERT_TRUE(rig.pumpUntil([&] { return !caller.heard.empty(); }));
      EXPECT_EQ(caller.take(), "\r\nNO CARRIER\r\n");
      callee.modem.open(LineSettings{});
    } else {
      caller.modem.close();
      caller.modem.open(LineSettings{});
    }
    ASSERT_TRUE(rig.pumpUntil([&] { return callee.modem.nextDeadline() == kForever; }));
    callee.take();
    rig.advance(HayesModem::kRingInterval * 3);
    EXPECT_EQ(callee.take(), "");
    // Listening again, on the same port.
    caller.type(dialTo(callee));
    ASSERT_TRUE(rig.pumpUntil([&] { return callee.heardText("RING"); }));
  }
}

// Every way of writing the number reaches the callee: the phone book (with
// a prefix before the number), an address in digits, host and port text.
TEST(HayesModemCalls, NumbersReachTheCallee) {
  for (const std::string form : {"book", "prefix", "digits", "host"}) {
    ModemRig rig;
    auto& caller = rig.add();
    auto& callee = rig.add();
    callee.type("ATS0=1\r");
    const std::string port = std::to_string(callee.modem.listeningPort());
    { std::ofstream(rig.phoneBook()) << "# test book\n555-1234 127.0.0.1:" << port << "\n"; }
    std::string padded = std::string(5 - port.size(), '0') + port;
    const std::string number = form == "book"     ? "555-1234"
                               : form == "prefix" ? "9 555 1234"
                               : form == "digits" ? "127-000-000-001 " + padded
                                                  : "127.0.0.1:" + port;
    caller.type("ATDT " + number + "\r");
    ASSERT_TRUE(rig.pumpUntil([&] { return caller.modem.online(); }))
        << form << ": " << caller.heard;
  }
}

TEST(HayesModemCalls, OtherSideHangingUpDropsCarrierAfterItsLastBytes) {
  struct Case {
    const char* name;
    std::function<void(ModemRig&, ModemEnd&)> hangUp;
  } cases[] = {
      {"DTR drop", [](ModemRig&, ModemEnd& end) { end.modem.close(); }},
      {"escape and ATH",
       [](ModemRig& rig, ModemEnd& end) {
         rig.advance(seconds(1));
         end.type("+++");
         rig.advance(seconds(1));
         end.type("ATH\r");
       }},
      {"escape and ATZ",
       [](ModemRig& rig, ModemEnd& end) {
         rig.advance(seconds(1));
         end.type("+++");
         rig.advance(seconds(1));
         end.type("ATZ\r");
       }},
  };
  for (const auto& c : cases) {
    ModemRig rig;
    auto& caller = rig.add();
    auto& callee = rig.add();
    rig.connect(caller, callee);
    callee.type("last words");
    rig.serviceAll();
    c.hangUp(rig, callee);
    EXPECT_FALSE(callee.modem.carrier()) << c.name;
    ASSERT_TRUE(rig.pumpUntil([&] { return !caller.modem.carrier(); })) << c.name;
    EXPECT_EQ(caller.take(),
              std::string("last words") + (c.name[0] == 'e' ? "+++" : "") + "\r\nNO CARRIER\r\n")
        << c.name;
    EXPECT_FALSE(caller.modem.online());
    caller.type("AT\r");
    EXPECT_EQ(caller.take(), "AT\r\r\nOK\r\n") << c.name;
  }
}

TEST(HayesModemCalls, OwnDtrDropHangsUpAndReopensInCommandMode) {
  ModemRig rig;
  auto& caller = rig.add();
  auto& callee = rig.add();
  rig.connect(caller, callee);
  caller.modem.close();
  EXPECT_FALSE(caller.modem.carrier());
  ASSERT_TRUE(rig.pumpUntil([&] { return !callee.modem.carrier(); }));
  EXPECT_EQ(callee.take(), "\r\nNO CARRIER\r\n");
  caller.modem.open(LineSettings{});
  caller.type("AT\r");
  EXPECT_EQ(caller.take(), "AT\r\r\nOK\r\n");
}

// With &D1 dropping DTR only leaves data mode; &D0 ignores it.
TEST(HayesModemCalls, DtrDropKeepsTheCallWithD1AndD0) {
  for (const char* setting : {"AT&D1\r", "AT&D0\r"}) {
    ModemRig rig;
    auto& caller = rig.add();
    auto& callee = rig.add();
    caller.type(setting);
    rig.connect(caller, callee);
    caller.modem.close();
    caller.modem.open(LineSettings{});
    rig.settle();
    EXPECT_TRUE(callee.modem.carrier()) << setting;
    EXPECT_TRUE(caller.modem.carrier()) << setting;
    const bool d1 = setting[4] == '1';
    EXPECT_EQ(caller.modem.online(), !d1) << setting;
  }
}

// The escape, on the fake clock: each case is what the station sends and
// when, and whether the modem is back in command mode once the trailing
// guard time has passed. The '+' bytes reach the other side in every case.
TEST(HayesModemCalls, EscapeNeedsTheGuardTimes) {
  struct Step {
    int afterMs;
    const char* bytes;
  };
  struct Case {
    const char* name;
    const char* setup;
    std::vector<Step> steps;
    bool escapes;
  } cases[] = {
      {"factory guard: the station's half-second pause", "", {{500, "+++"}}, true},
      {"factory guard, too soon", "", {{399, "+++"}}, false},
      {"quiet before and after", "ATS12=50\r", {{1000, "+++"}}, true},
      {"spread within the guard", "ATS12=50\r", {{1000, "+"}, {900, "+"}, {900, "+"}}, true},
      {"a byte just before", "ATS12=50\r", {{1000, "x"}, {999, "+++"}}, false},
      {"a gap as long as the guard", "ATS12=50\r", {{1000, "++"}, {1000, "+"}}, false},
      {"four in a row", "ATS12=50\r", {{1000, "++++"}}, false},
      {"a byte before the trailing guard ends", "ATS12=50\r", {{1000, "+++"}, {999, "x"}}, false},
      {"restarted after a broken try", "ATS12=50\r", {{1000, "++"}, {1000, "+++"}}, true},
      {"shorter guard", "ATS12=25\r", {{500, "+++"}}, true},
      {"shorter guard, too soon", "ATS12=25\r", {{499, "+++"}}, false},
      {"another escape character", "ATS2=42\r", {{1000, "***"}}, true},
      {"escape turned off", "ATS2=200\r", {{1000, "+++"}}, false},
  };
  for (const auto& c : cases) {
    ModemRig rig;
    auto& caller = rig.add();
    auto& callee = rig.add();
    caller.type(c.setup);
    rig.connect(caller, callee);
    std::string sent;
    for (const auto& step : c.steps) {
      rig.advance(milliseconds(step.afterMs));
      caller.type(step.bytes);
      sent += step.bytes;
    }
    const TimePoint lastByte = rig.clock.now();
    const Duration guard = milliseconds(20 * caller.modem.sRegister(12));
    if (c.escapes) {
      EXPECT_EQ(caller.modem.nextDeadline(), lastByte + guard) << c.name;
    }
    rig.advance(guard - milliseconds(1));
    EXPECT_TRUE(caller.modem.online()) << c.name;
    rig.advance(milliseconds(1));
    EXPECT_EQ(caller.modem.online(), !c.escapes) << c.name;
    EXPECT_EQ(caller.take(), c.escapes ? "\r\nOK\r\n" : "") << c.name;
    EXPECT_TRUE(caller.modem.carrier()) << c.name;
    ASSERT_TRUE(rig.pumpUntil([&] { return callee.heard.size() >= sent.size(); })) << c.name;
    EXPECT_EQ(callee.take(), sent) << c.name;
  }
}

TEST(HayesModemCalls, BackOnlineWithAtoAndHeldCallHungUpByThePeer) {
  ModemRig rig;
  auto& caller = rig.add();
  auto& callee = rig.add();
  rig.connect(caller, callee);
  rig.advance(seconds(1));
  caller.type("+++");
  rig.advance(seconds(1));
  ASSERT_FALSE(caller.modem.online());
  // While the call is held, what the peer sends waits in the line.
  callee.type("held");
  rig.settle();
  caller.type("ATS7?\r");
  EXPECT_EQ(caller.take(), "\r\nOK\r\nATS7?\r\r\n050\r\n\r\nOK\r\n");
  caller.type("ATO\r");
  EXPECT_TRUE(caller.modem.online());
  ASSERT_TRUE(rig.pumpUntil([&] { return caller.heardText("held"); }));
  EXPECT_EQ(caller.take(), "ATO\r\r\nCONNECT 2400\r\nheld");

  // Held again, the peer hangs up: the modem says so at once.
  rig.advance(seconds(1));
  caller.type("+++");
  rig.advance(seconds(1));
  caller.take();
  callee.modem.close();
  ASSERT_TRUE(rig.pumpUntil([&] { return !caller.modem.carrier(); }));
  EXPECT_EQ(caller.take(), "\r\nNO CARRIER\r\n");
}

TEST(HayesModemCalls, DialWhileACallIsHeldReplacesIt) {
  ModemRig rig;
  auto& caller = rig.add();
  auto& first = rig.add();
  auto& second = rig.add();
  rig.connect(caller, first);
  second.type("ATS0=1\r");
  rig.advance(seconds(1));
  caller.type("+++");
  rig.advance(seconds(1));
  caller.type(dialTo(second));
  ASSERT_TRUE(rig.pumpUntil(
      [&] { return caller.modem.online() && second.modem.online() && !first.modem.carrier(); }));
  EXPECT_TRUE(first.heardText("NO CARRIER"));
  EXPECT_TRUE(caller.modem.online());
}

// Clear-to-send falls while the line cannot take more, and comes back when
// the other side reads; the receiving modem takes from the socket only
// what its station asks for. Nothing is lost or reordered.
TEST(HayesModemCalls, BackpressureInsteadOfLoss) {
  ModemRig rig;
  auto& caller = rig.add();
  auto& callee = rig.add();
  rig.connect(caller, callee);
  std::size_t accepted = 0;
  const std::size_t cap = 64u << 20;
  while (accepted < cap) {
    if (!caller.modem.readyToSend()) {
      caller.modem.service();  // one more try to hand bytes to the socket
      if (!caller.modem.readyToSend()) break;
    }
    ASSERT_TRUE(caller.modem.write(std::uint8_t(accepted % 251)));
    ++accepted;
  }
  ASSERT_LT(accepted, cap) << "clear-to-send never fell";
  EXPECT_FALSE(caller.modem.write(0));

  // The callee's station reads 16 bytes at a time; the caller's modem
  // hands more to the line as room appears.
  std::size_t received = 0;
  bool inOrder = true;
  bool bounded = true;
  for (std::size_t round = 0; round < accepted / 4 && received < accepted; ++round) {
    caller.modem.service();
    std::uint8_t buffer[16];
    const std::size_t n = callee.modem.read(buffer);
    bounded = bounded && n <= sizeof buffer;
    for (std::size_t k = 0; k < n; ++k)
      inOrder = inOrder && buffer[k] == std::uint8_t((received + k) % 251);
    received += n;
    if (n == 0) {
      std::vector<pollfd> fds;
      callee.modem.pollFds(fds);
      ::poll(fds.data(), fds.size(), 50);
    }
  }
  EXPECT_EQ(received, accepted);
  EXPECT_TRUE(bounded);
  EXPECT_TRUE(inOrder);
  EXPECT_TRUE(caller.modem.readyToSend());
  EXPECT_TRUE(callee.modem.carrier());
}

// The reason is the address and the system's own words, on the screen
// before the ERROR, in ATI1 and in the log; a later S0=0 is a choice and
// gives none.
TEST(HayesModemCalls, ListeningPortAlreadyTakenIsAnErrorThatSaysWhy) {
  ModemRig rig;
  const RawSocket other(true);
  ModemOptions options;
  const std::string address = "127.0.0.1:" + std::to_string(other.port());
  options.listenAddress = address;
  options.phoneBook = rig.phoneBook();
  ModemEnd end(rig.clock, options, 2400);
  const std::string why = "annot take calls on " + address + ": " + std::strerror(EADDRINUSE);
  end.type("ATS0=1\r");
  EXPECT_EQ(end.take(), "ATS0=1\r\r\nC" + why + "\r\n\r\nERROR\r\n");
  EXPECT_EQ(end.modem.sRegister(0), 0);
  EXPECT_EQ(end.modem.listeningPort(), 0);
  EXPECT_TRUE(end.log.has("modem: c" + why)) << end.log.all();
  end.type("ATI1\r");
  EXPECT_EQ(end.take(), "ATI1\r\r\nNot taking calls: c" + why + "\r\n\r\nOK\r\n");
  end.type("ATS0=0\rATI1\r");
  EXPECT_EQ(end.take(), "ATS0=0\r\r\nOK\r\nATI1\r\r\nNot taking calls\r\n\r\nOK\r\n");
}

// Calling a plain TCP server that says nothing: CONNECT at once, without
// any time passing, and the server receives exactly the station's bytes.
TEST(HayesModemCalls, CallsAServerThatNeverTalksFirst) {
  ModemRig rig;
  auto& caller = rig.add();
  const RawSocket server(true);
  caller.type("ATE0\r");
  caller.take();
  const TimePoint dialled = rig.clock.now();
  caller.type("ATDT127.0.0.1:" + std::to_string(server.port()) + "\r");
  ASSERT_TRUE(rig.pumpUntil([&] { return caller.modem.online(); }));
  EXPECT_EQ(rig.clock.now(), dialled);
  EXPECT_EQ(caller.take(), "\r\nCONNECT 2400\r\n");
  const int accepted = ::accept(server.fd(), nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(char(b));
  caller.type(all);
  rig.settle();
  caller.modem.close();  // hangs up: the server reads to the end
  std::string got;
  char buffer[512];
  for (ssize_t n; (n = ::recv(accepted, buffer, sizeof buffer, 0)) > 0;)
    got.append(buffer, std::size_t(n));
  EXPECT_EQ(got, all);
  ::close(accepted);
}

// A plain TCP client calls: the modem rings and answers, and the client
// receives nothing until the station sends, then exactly that.
TEST(HayesModemCalls, AClientCallingInReceivesOnlyWhatTheStationSends) {
  ModemRig rig;
  auto& callee = rig.add();
  callee.type("ATE0S0=1\r");
  callee.take();
  bool connected = false;
  const int client = ConnectLoopback(callee.modem.listeningPort(), 0, connected);
  ASSERT_TRUE(connected);
  ASSERT_TRUE(rig.pumpUntil([&] { return callee.modem.online(); }));
  EXPECT_EQ(callee.take(), "\r\nRING\r\n\r\nCONNECT 2400\r\n");
  rig.settle();
  char buffer[64];
  EXPECT_EQ(::recv(client, buffer, sizeof buffer, MSG_DONTWAIT), -1);  // nothing came
  ASSERT_EQ(::send(client, "hi", 2, MSG_NOSIGNAL), 2);
  ASSERT_TRUE(rig.pumpUntil([&] { return callee.heardText("hi"); }));
  callee.type("typed");
  rig.settle();
  ASSERT_EQ(::recv(client, buffer, sizeof buffer, 0), 5);
  EXPECT_EQ(std::string(buffer, 5), "typed");
  ::close(client);
}

// A peer that is not one of these modems and talks first: what it says
// follows the CONNECT.
TEST(HayesModemCalls, PeerThatTalksFirstIsHeardAfterTheConnect) {
  ModemRig rig;
  auto& caller = rig.add();
  const RawSocket server(true);
  caller.type("ATE0\r");
  caller.take();
  caller.type("ATDT127.0.0.1:" + std::to_string(server.port()) + "\r");
  const int accepted = ::accept(server.fd(), nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  ASSERT_EQ(::send(accepted, "hello", 5, MSG_NOSIGNAL), 5);
  ASSERT_TRUE(rig.pumpUntil([&] { return caller.heardText("hello"); }));
  EXPECT_EQ(caller.take(), "\r\nCONNECT 2400\r\nhello");
  ::close(accepted);
}

}  // namespace
}  // namespace rookline::platform

namespace rookline::platform {
namespace {

// A station that waits through the ordinary waiter is woken when the
// trailing guard time ends, and the escape lands exactly then: the
// modem's deadlines are what move the fake clock.
TEST(HayesModemCalls, GuardTimeEndsAWaitOnTheScriptedWaiter) {
  testing::ModemRig rig;
  auto& caller = rig.add();
  auto& callee = rig.add();
  rig.connect(caller, callee);
  KeyBuffer keys;
  rookline::testing::ScriptedWaiter waiter(rig.clock, keys);
  waiter.add(caller.modem);
  waiter.add(callee.modem);
  waiter.pause(std::chrono::seconds(1));
  waiter.call([&] { caller.type("+++"); });
  const TimePoint plusSent = rig.clock.now() + std::chrono::seconds(1);
  waiter.pause(std::chrono::seconds(5));
  while (caller.modem.online() && !waiter.scriptDone()) waiter.waitUntil(kForever);
  EXPECT_FALSE(caller.modem.online());
  EXPECT_EQ(rig.clock.now(), plusSent + std::chrono::milliseconds(20 * caller.modem.sRegister(12)));
  EXPECT_EQ(caller.take(), "\r\nOK\r\n");
}

}  // namespace
}  // namespace rookline::platform

namespace rookline::platform {
namespace {

TEST(ReachableAddresses, TheListeningHostItselfOrEveryInterfaceButLoopback) {
  EXPECT_EQ(ReachableAddresses("127.0.0.1", 6464), std::vector<std::string>{"127.0.0.1:6464"});
  EXPECT_EQ(ReachableAddresses("::1", 7000), std::vector<std::string>{"[::1]:7000"});
  const std::vector<std::string> every = ReachableAddresses("", 6465);
  bool v6Seen = false;
  for (const std::string& address : every) {
    SCOPED_TRACE(address);
    EXPECT_TRUE(address.ends_with(":6465"));
    EXPECT_FALSE(address.starts_with("127.")) << "loopback left out";
    EXPECT_NE(address, "[::1]:6465");
    EXPECT_FALSE(address.starts_with("[fe80")) << "link-local left out";
    if (address.starts_with("[")) v6Seen = true;
    if (!address.starts_with("[")) {
      EXPECT_FALSE(v6Seen) << "IPv4 first";
    }
  }
}

}  // namespace
}  // namespace rookline::platform
