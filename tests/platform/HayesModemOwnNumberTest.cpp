// A number the modem's owner reaches by itself (the robot): the call placed
// on a connected socket the owner hands over, and a modem that takes the one
// call it was started with, joined here by a socket pair.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

#include "HayesModemRig.h"

namespace rookline::platform {
namespace {

using testing::ModemEnd;

// Reaches "robot" through a socket pair whose other end it keeps for the
// test; refuses "robot-x" with a line; knows no other number.
class PairNumbers final : public OwnNumbers {
 public:
  ~PairNumbers() override {
    if (kept >= 0) ::close(kept);
  }
  std::optional<OwnCall> dial(std::string_view dial) override {
    asked.emplace_back(dial);
    if (dial == "robot-x") return OwnCall{-1, "The robot cannot come."};
    if (dial != "robot") return std::nullopt;
    std::array<int, 2> ends{};
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()), 0);
    kept = ends[1];
    return OwnCall{ends[0], {}};
  }
  void hungUp() override { ++hangUps; }

  std::vector<std::string> asked;
  int kept = -1;
  int hangUps = 0;
};

void Pump(std::initializer_list<ModemEnd*> ends, const std::function<bool()>& done) {
  for (int round = 0; round < 200 && !done(); ++round) {
    std::vector<pollfd> fds;
    for (ModemEnd* end : ends) {
      end->modem.service();
      end->listen();
      end->modem.pollFds(fds);
    }
    if (done()) return;
    ::poll(fds.data(), fds.size(), 20);
  }
}

TEST(HayesModemOwnNumbers, TheOwnersNumberIsReachedOnItsSocketAndTheOwnerHearsTheHangUp) {
  rookline::testing::FakeClock clock;
  PairNumbers numbers;
  ModemOptions callerOptions;
  callerOptions.listenAddress = "127.0.0.1:0";
  callerOptions.phoneBook = "/nonexistent/rookline.dir";
  callerOptions.ownNumbers = &numbers;
  ModemEnd caller(clock, callerOptions, 2400);

  caller.type("ATDT robot\r");
  caller.listen();
  EXPECT_TRUE(caller.modem.online()) << caller.heard;
  EXPECT_NE(caller.take().find("CONNECT 2400"), std::string::npos);
  ASSERT_EQ(numbers.asked, std::vector<std::string>{"robot"});
  ASSERT_GE(numbers.kept, 0);

  // The other end: a modem given that socket as its one call.
  ModemOptions calleeOptions;
  calleeOptions.listenAddress = "127.0.0.1:0";
  calleeOptions.givenLine = numbers.kept;
  numbers.kept = -1;
  ModemEnd callee(clock, calleeOptions, 2400);
  EXPECT_FALSE(callee.modem.online()) << "nothing rings before S0 says to answer";
  callee.type("ATE0 S0=1\r");
  Pump({&caller, &callee}, [&] { return callee.modem.online(); });
  ASSERT_TRUE(callee.modem.online()) << callee.heard;
  EXPECT_EQ(callee.modem.listeningPort(), 0) << "it listens nowhere";
  EXPECT_NE(callee.take().find("CONNECT"), std::string::npos);

  caller.type("e2e4");
  callee.type("hello");
  Pump({&caller, &callee}, [&] { return callee.heardText("e2e4") && caller.heardText("hello"); });
  EXPECT_EQ(callee.take(), "e2e4");
  EXPECT_EQ(caller.take(), "hello");

  // The caller hangs up (DTR down): the owner hears it once; the callee
  // hears NO CARRIER and takes no call after it.
  caller.modem.close();
  EXPECT_EQ(numbers.hangUps, 1);
  Pump({&callee}, [&] { return callee.heardText("NO CARRIER"); });
  EXPECT_TRUE(callee.heardText("NO CARRIER")) << callee.heard;
  EXPECT_FALSE(callee.modem.online());
  callee.type("ATS0=1\r");
  EXPECT_EQ(callee.modem.listeningPort(), 0);
  EXPECT_EQ(numbers.hangUps, 1);
}

TEST(HayesModemOwnNumbers, ARefusalIsOneLineBeforeNoCarrierAndOtherNumbersDialAsBefore) {
  rookline::testing::FakeClock clock;
  PairNumbers numbers;
  ModemOptions options;
  options.listenAddress = "127.0.0.1:0";
  options.phoneBook = "/nonexistent/rookline.dir";
  options.ownNumbers = &numbers;
  ModemEnd caller(clock, options, 2400);
  caller.take();

  caller.type("ATDT robot-x\r");
  EXPECT_EQ(caller.take(), "ATDT robot-x\r\r\nThe robot cannot come.\r\n\r\nNO CARRIER\r\n");
  EXPECT_FALSE(caller.modem.online());
  EXPECT_EQ(numbers.hangUps, 0) << "no call was up";

  caller.type("ATDT 555-1234\r");
  EXPECT_NE(caller.take().find("NO CARRIER"), std::string::npos);
  EXPECT_EQ(numbers.asked, (std::vector<std::string>{"robot-x", "555-1234"}));
}

}  // namespace
}  // namespace rookline::platform
