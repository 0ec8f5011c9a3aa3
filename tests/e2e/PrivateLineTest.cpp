// The private line with real stations: two that share a key play and chat
// and a tap between them reads none of it; a plain client and a wrong key
// are kept out; a byte changed on the way ends the call at both.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "e2e/LinePeers.h"
#include "e2e/RunningStation.h"
#include "platform/modem/LineKey.h"

namespace rookline::e2e {
namespace {

class PrivateLine : public TwoStations {
 protected:
  // Both stations hold the code; the Local's 555-0000 reaches the Remote
  // through the tap.
  void keyedThroughTap(LineTap& tap, const std::string& code) {
    local_->addToPhoneBook({"5550000", tap.port()});
    local_->setEnvironment("ROOKLINE_LINE_KEY", code);
    remote_->setEnvironment("ROOKLINE_LINE_KEY", code);
  }
  void startAndDial(std::string_view number) {
    remote_->start();
    local_->start();
    remote_->choose(Role::Remote);
    local_->choose(Role::Local);
    dial(number);
  }
};

constexpr std::string_view kNotice = "The line is private";

std::string NewCode() {
  return platform::FormatLineKeyCode(platform::LineKey::generate());
}

TEST_F(PrivateLine, TwoStationsWithOneKeyPlayAndChatAndTheLineCarriesNeither) {
  const std::string code = NewCode();
  LineTap tap(remote_->listenPort());
  keyedThroughTap(tap, code);
  local_->setEnvironment("ROOKLINE_LOG", (base_ / "local.log").string());
  ASSERT_NO_FATAL_FAILURE(startAndDial("5550000"));
  Screen last;
  ASSERT_TRUE(remote_->waitForText("CONNECT", RunningStation::kPatience, &last)) << last.text();
  EXPECT_TRUE(remote_->waitForText(kNotice, RunningStation::kPatience, &last)) << last.text();
  EXPECT_TRUE(local_->waitForText(kNotice, RunningStation::kPatience, &last)) << last.text();
  ASSERT_TRUE(showBoard());
  // The notices scroll away; the status panel keeps saying it, on both.
  for (RunningStation* station : {&*local_, &*remote_})
    EXPECT_TRUE(Contains(station->screen().boardWindow(), "Private line : Yes"))
        << station->screen().text();
  EXPECT_TRUE(chat(*local_, *remote_, "secret words from the Local"));
  EXPECT_TRUE(chat(*remote_, *local_, "and quiet ones from the Remote"));
  Command(*remote_, "e2e4");
  ASSERT_NO_FATAL_FAILURE(enterNames("Ada", "Bert"));
  ASSERT_TRUE(boardsAgree(1, "E2E4"));

  const std::string carried = tap.carried();
  EXPECT_GT(carried.size(), 1000u);
  for (const std::string_view text :
       {"secret words", "quiet ones", "Online", "White", "Ada", "E2E4", "e2e4", "Move"})
    EXPECT_EQ(carried.find(text), std::string::npos) << "the line carried " << text;
  EXPECT_EQ(quit(*local_, true), 0);
  ASSERT_TRUE(remote_->waitForText("NO CARRIER", RunningStation::kPatience, &last)) << last.text();
  EXPECT_EQ(quit(*remote_, true), 0);
  const std::string log = ReadFile(base_ / "local.log");
  EXPECT_NE(log.find("is private: the key proved"), std::string::npos) << log;
  EXPECT_EQ(log.find(code.substr(0, 9)), std::string::npos) << "the key is in the log";
}

TEST_F(PrivateLine, APlainClientAndAWrongKeyAreKeptOut) {
  remote_->setEnvironment("ROOKLINE_LINE_KEY", NewCode());
  remote_->setEnvironment("ROOKLINE_LOG", (base_ / "remote.log").string());
  local_->setEnvironment("ROOKLINE_LINE_KEY", NewCode());
  remote_->start();
  local_->start();
  remote_->choose(Role::Remote);
  local_->choose(Role::Local);
  Socket client = ConnectLoopback(remote_->listenPort(), RunningStation::kPatience);
  ASSERT_TRUE(client.isOpen());
  ASSERT_TRUE(client.sendAll("ATDT5551234\rhello, anyone there?\r", seconds(5)));
  EXPECT_TRUE(client.waitClosed(RunningStation::kPatience));
  EXPECT_EQ(client.receive(1, milliseconds(200)), "");

  ASSERT_NO_FATAL_FAILURE(dial(kRemoteNumber));
  Screen last;
  ASSERT_TRUE(local_->waitForText("NO CARRIER", RunningStation::kPatience, &last)) << last.text();
  EXPECT_FALSE(local_->screen().contains("CONNECT"));
  EXPECT_TRUE(local_->waitForText("The other station holds another line key, or",
                                  RunningStation::kPatience, &last))
      << last.text();
  const Screen remote = remote_->screen();
  for (const std::string_view text : {"RING", "CONNECT", "hello", "NO CARRIER"})
    EXPECT_FALSE(remote.contains(text)) << text << " at the Remote:\n" << remote.text();
  EXPECT_EQ(quit(*local_, false), 0);
  EXPECT_EQ(quit(*remote_, true), 0);
  const std::string log = ReadFile(base_ / "remote.log");
  EXPECT_NE(log.find("does not speak the private line"), std::string::npos) << log;
  EXPECT_NE(log.find("does not hold this line key"), std::string::npos) << log;
}

// A private call that fails says why on the screen of the station that can
// act on it, and no handshake byte reaches a screen.
TEST_F(PrivateLine, AFailedPrivateCallSaysWhyOnTheScreen) {
  local_->setEnvironment("ROOKLINE_LINE_KEY", NewCode());  // the Remote holds no key
  ASSERT_NO_FATAL_FAILURE(startAndDial(kRemoteNumber));
  Screen last;
  ASSERT_TRUE(remote_->waitForText("This station has no line key; the caller wanted a private",
                                   RunningStation::kPatience, &last))
      << last.text();
  ASSERT_TRUE(local_->waitForText("The other station has no line key; this call was to be",
                                  RunningStation::kPatience, &last))
      << last.text();
  // What came from the line is plain text: a handshake's bytes would show
  // as code page 437 glyphs outside ASCII.
  const std::u32string window = remote_->screen().messageWindow();
  EXPECT_TRUE(std::all_of(window.begin(), window.end(),
                          [](char32_t c) { return c == U'\n' || (c >= 0x20 && c < 0x7F); }))
      << Printable(window);
  EXPECT_EQ(quit(*local_, false), 0);
  EXPECT_EQ(quit(*remote_, true), 0);
}

// A stranger that calls again the moment it is let go, saying nothing,
// from its own thread until stopped.
class StrangerInALoop {
 public:
  explicit StrangerInALoop(std::uint16_t port)
      : thread_([this, port](std::stop_token stop) { run(stop, port); }) {}
  int calls() const { return calls_; }

 private:
  void run(std::stop_token stop, std::uint16_t port) {
    while (!stop.stop_requested()) {
      Socket stranger = ConnectLoopback(port, milliseconds(500));
      if (!stranger.isOpen()) {
        std::this_thread::sleep_for(milliseconds(5));  // refused: at once again
        continue;
      }
      ++calls_;
      const auto until = Clock::now() + seconds(15);
      while (!stop.stop_requested() && Clock::now() < until &&
             !stranger.waitClosed(milliseconds(100))) {
      }
    }
  }

  std::atomic<int> calls_{0};
  std::jthread thread_;
};

// One stranger cannot keep a friend out: the answering station screens
// callers side by side while it keeps listening, and gives one that says
// nothing far less time than a caller with the key takes.
TEST_F(PrivateLine, AStrangerCallingInALoopDoesNotKeepTheFriendOut) {
  const std::string code = NewCode();
  local_->setEnvironment("ROOKLINE_LINE_KEY", code);
  remote_->setEnvironment("ROOKLINE_LINE_KEY", code);
  remote_->start();
  local_->start();
  remote_->choose(Role::Remote);
  local_->choose(Role::Local);
  StrangerInALoop stranger(remote_->listenPort());
  const auto begun = Clock::now();
  while (stranger.calls() < 2 && Clock::now() < begun + RunningStation::kPatience)
    std::this_thread::sleep_for(milliseconds(20));
  ASSERT_GE(stranger.calls(), 2) << "the stranger never got in and out again";

  const auto dialled = Clock::now();
  ASSERT_NO_FATAL_FAILURE(dial(kRemoteNumber));
  Screen last;
  ASSERT_TRUE(local_->waitForText(kNotice, seconds(5), &last)) << last.text();
  EXPECT_LT(Clock::now() - dialled, seconds(5));
  EXPECT_TRUE(remote_->waitForText(kNotice, seconds(5), &last)) << last.text();
  EXPECT_EQ(quit(*local_, false), 0);
  EXPECT_EQ(quit(*remote_, true), 0);
}

TEST_F(PrivateLine, AChangedByteEndsTheCallAtBothStations) {
  const std::string code = NewCode();
  LineTap tap(remote_->listenPort());
  keyedThroughTap(tap, code);
  local_->setEnvironment("ROOKLINE_LOG", (base_ / "local.log").string());
  remote_->setEnvironment("ROOKLINE_LOG", (base_ / "remote.log").string());
  ASSERT_NO_FATAL_FAILURE(startAndDial("5550000"));
  Screen last;
  ASSERT_TRUE(remote_->waitForText(kNotice, RunningStation::kPatience, &last))
      << last.text() << ReadFile(base_ / "local.log") << ReadFile(base_ / "remote.log");
  ASSERT_TRUE(showBoard());
  EXPECT_TRUE(chat(*local_, *remote_, "all well so far"));

  tap.flipInNext(5);  // inside the next record
  local_->type("changed on the way\r");
  ASSERT_TRUE(remote_->waitForText("NO CARRIER", RunningStation::kPatience, &last)) << last.text();
  ASSERT_TRUE(local_->waitForText("NO CARRIER", RunningStation::kPatience, &last)) << last.text();
  const Screen remote = remote_->screen();
  EXPECT_FALSE(remote.contains("changed")) << remote.text();
  EXPECT_FALSE(remote.contains("on the way")) << remote.text();
  EXPECT_EQ(quit(*local_, false), 0);
  EXPECT_EQ(quit(*remote_, true), 0);
  const std::string log = ReadFile(base_ / "remote.log");
  EXPECT_NE(log.find("the private line failed its check"), std::string::npos) << log;
}

// A call cut off on the way is not taken for a hang-up: both stations say
// so under NO CARRIER.
TEST_F(PrivateLine, ACutCallSaysItWasCutAtBothStations) {
  const std::string code = NewCode();
  LineTap tap(remote_->listenPort());
  keyedThroughTap(tap, code);
  ASSERT_NO_FATAL_FAILURE(startAndDial("5550000"));
  Screen last;
  ASSERT_TRUE(remote_->waitForText(kNotice, RunningStation::kPatience, &last)) << last.text();
  EXPECT_TRUE(chat(*local_, *remote_, "all well so far"));
  tap.cut();
  local_->type("anyone there?\r");  // wakes the tap
  for (RunningStation* station : {&*remote_, &*local_}) {
    ASSERT_TRUE(station->waitForText("NO CARRIER", RunningStation::kPatience, &last)) << last.text();
    EXPECT_TRUE(station->waitForText("The line was cut", RunningStation::kPatience, &last))
        << last.text();
  }
  EXPECT_EQ(quit(*local_, false), 0);
  EXPECT_EQ(quit(*remote_, true), 0);
}

}  // namespace
}  // namespace rookline::e2e
