// The relay the clock's tests measure the line with: its schedule on its
// own (pure, to the nanosecond), then the relay between two sockets: every
// byte passes unchanged and in order both ways, none arrives before the
// line's rate and delay allow, and a hang-up ends the call on both sides.
#include "support/LineRelay.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace rookline::testing {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

TEST(ByteTime, IsTenBitsAtTheRate) {
  EXPECT_EQ(ByteTime(0), RelayClock::duration::zero());
  EXPECT_EQ(ByteTime(-5), RelayClock::duration::zero());
  EXPECT_EQ(ByteTime(2400), nanoseconds(4'166'666));
  EXPECT_EQ(ByteTime(9600), nanoseconds(1'041'666));
  EXPECT_EQ(ByteTime(10), seconds(1));
}

// Bytes handed over at given times (ms after the start) reach the far
// end at the given times (µs after the start).
struct ScheduleCase {
  const char* what;
  LineShape shape;
  std::vector<int> handedMs;
  std::vector<long> arrivesUs;
};

TEST(PacedLine, SchedulesEachByteAfterTheOneBeforeAndTheDelay) {
  const std::vector<ScheduleCase> cases = {
      {"no pacing, no delay: at once", {0, {}}, {0, 0, 5}, {0, 0, 5000}},
      {"no pacing: only the delay", {0, milliseconds(150)}, {0, 0, 7}, {150000, 150000, 157000}},
      {"a burst waits for the line, byte by byte",
       {10000, {}},
       {0, 0, 0},
       {1000, 2000, 3000}},
      {"a burst, then the delay after each byte",
       {10000, milliseconds(100)},
       {0, 0, 0},
       {101000, 102000, 103000}},
      {"a byte handed to an idle line starts at once",
       {10000, milliseconds(100)},
       {0, 50},
       {101000, 151000}},
      {"a byte handed while the line is busy waits for it",
       {1000, {}},
       {0, 3, 12},
       {10000, 20000, 30000}},
      {"a time before the last counts as the last",
       {10000, {}},
       {10, 5},
       {11000, 12000}},
  };
  for (const auto& c : cases) {
    PacedLine line(c.shape);
    const RelayClock::time_point start{seconds(1000)};
    ASSERT_EQ(c.handedMs.size(), c.arrivesUs.size()) << c.what;
    for (std::size_t i = 0; i < c.handedMs.size(); ++i)
      EXPECT_EQ(line.arrival(start + milliseconds(c.handedMs[i])) - start,
                microseconds(c.arrivesUs[i]))
          << c.what << ", byte " << i;
  }
}

std::vector<RelayedByte> Logged(std::string_view bytes) {
  std::vector<RelayedByte> log;
  for (const char c : bytes) log.push_back({std::uint8_t(c), {}, {}, {}});
  return log;
}

TEST(FrameEnd, FindsTheCodeThatClosesTheFirstFrameFromAPlace) {
  struct Case {
    std::string bytes;
    std::size_t from;
    std::optional<std::size_t> end;
  };
  const std::vector<Case> cases = {
      {"", 0, std::nullopt},
      {"chat only", 0, std::nullopt},
      {"\x18" "board", 0, std::nullopt},  // still coming
      {"\x18" "board\x18", 0, 6},
      {"hi\x18" "ab\x18" "\x18" "cd\x18", 0, 5},
      {"hi\x18" "ab\x18" "\x18" "cd\x18", 6, 9},
      {"hi\x18" "ab\x18" "\x18" "cd\x18", 10, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto log = Logged(c.bytes);
    EXPECT_EQ(FrameEnd(log, c.from), c.end) << "from " << c.from << " in " << c.bytes.size();
  }
}

// A socket of the test's own, closed with its object.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

bool Readable(int fd, milliseconds patience) {
  pollfd ready{fd, POLLIN, 0};
  return ::poll(&ready, 1, int(patience.count())) > 0;
}

// Reads until `count` bytes came or the other side closed (or 10 s).
std::string Receive(int fd, std::size_t count) {
  std::string got;
  while (got.size() < count && Readable(fd, milliseconds(10000))) {
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, count - got.size()), 0);
    if (n <= 0) break;
    got.append(buffer, std::size_t(n));
  }
  return got;
}

void SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ASSERT_GT(n, 0);
    bytes.remove_prefix(std::size_t(n));
  }
}

// The answerer's listening socket, a call through the relay to it, and
// the two connected ends.
class RelayedCall : public ::testing::Test {
 protected:
  void connect(LineShape shape) {
    listener_ = Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = Loopback(0);
    ASSERT_EQ(::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener_.get(), 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length);
    relay_.emplace(ntohs(address.sin_port), shape);

    caller_ = Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in relayAddress = Loopback(relay_->port());
    ASSERT_EQ(::connect(caller_.get(), reinterpret_cast<const sockaddr*>(&relayAddress),
                        sizeof relayAddress),
              0);
    ASSERT_TRUE(Readable(listener_.get(), milliseconds(10000)));
    answerer_ = Fd(::accept(listener_.get(), nullptr, nullptr));
    ASSERT_GE(answerer_.get(), 0);
  }

  // What the relay's log says about one direction, against what was sent
  // through it.
  void expectPaced(Direction direction, const std::string& sent) {
    // The log notes a delivery just after the write.
    ASSERT_TRUE(relay_->waitFor(
        direction,
        [&](std::span<const RelayedByte> log) {
          return log.size() >= sent.size() && log.back().isDelivered();
        },
        seconds(5)));
    const auto log = relay_->log(direction);
    ASSERT_EQ(log.size(), sent.size());
    const LineShape& shape = relay_->shape();
    const auto byteTime = ByteTime(shape.bitsPerSecond);
    for (std::size_t i = 0; i < log.size(); ++i) {
      SCOPED_TRACE("byte " + std::to_string(i));
      EXPECT_EQ(log[i].byte, std::uint8_t(sent[i]));
      // The line's own arithmetic, from when the relay took the byte.
      EXPECT_GE(log[i].due - log[i].taken, byteTime + shape.delay);
      if (i > 0) {
        EXPECT_GE(log[i].taken, log[i - 1].taken);
        EXPECT_GE(log[i].due - log[i - 1].due, byteTime);
      }
      // Never early; late only as the thread was.
      EXPECT_GE(log[i].delivered, log[i].due);
    }
    // The whole burst took at least its bytes at the rate and the delay.
    EXPECT_GE(log.back().delivered - log.front().taken,
              std::int64_t(sent.size()) * byteTime + shape.delay);
  }

  Fd listener_;
  std::optional<LineRelay> relay_;
  Fd caller_;
  Fd answerer_;
};

std::string AllByteValues(int repeat) {
  std::string bytes;
  for (int r = 0; r < repeat; ++r)
    for (int b = 0; b < 256; ++b) bytes += char(b);
  return bytes;
}

TEST_F(RelayedCall, CarriesEveryByteBothWaysAtTheRateAfterTheDelay) {
  ASSERT_NO_FATAL_FAILURE(connect({9600, milliseconds(80)}));
  const std::string toAnswerer = AllByteValues(1);
  const std::string toCaller = "[e2e4 and a chat line\r\n";
  SendAll(caller_.get(), toAnswerer);
  SendAll(answerer_.get(), toCaller);
  EXPECT_EQ(Receive(answerer_.get(), toAnswerer.size()), toAnswerer);
  EXPECT_EQ(Receive(caller_.get(), toCaller.size()), toCaller);
  expectPaced(Direction::FromCaller, toAnswerer);
  expectPaced(Direction::FromAnswerer, toCaller);
}

TEST_F(RelayedCall, AnUnpacedLineOnlyDelays) {
  ASSERT_NO_FATAL_FAILURE(connect({0, milliseconds(30)}));
  const std::string bytes = AllByteValues(8);
  SendAll(caller_.get(), bytes);
  EXPECT_EQ(Receive(answerer_.get(), bytes.size()), bytes);
  expectPaced(Direction::FromCaller, bytes);
}

TEST_F(RelayedCall, AHangUpEndsTheCallOnBothSides) {
  ASSERT_NO_FATAL_FAILURE(connect({2400, milliseconds(10)}));
  SendAll(answerer_.get(), "bye");
  EXPECT_EQ(Receive(caller_.get(), 3), "bye");
  caller_.reset();
  EXPECT_TRUE(relay_->waitFinished(seconds(10)));
  EXPECT_EQ(Receive(answerer_.get(), 1), "");  // closed, nothing more
}

// Turns timed by the relay's log: the Local sends a board, the player
// whose turn it is thinks from when the board was whole before them, and
// the command's first byte is found in the right direction.
TEST_F(RelayedCall, TimesEachTurnFromTheBoardBeforeThePlayer) {
  const LineShape shape{9600, milliseconds(40)};
  ASSERT_NO_FATAL_FAILURE(connect(shape));
  const std::string board = "\x18" + std::string(300, 'b') + "\x18";
  std::vector<std::string> typed;
  TimedTurns turns(*relay_, [&](bool atRemote, const std::string& text) {
    typed.push_back((atRemote ? "remote " : "local ") + text);
    SendAll(atRemote ? answerer_.get() : caller_.get(), text);
  });

  // The Remote's turn: the board crosses the line, the Remote moves.
  SendAll(caller_.get(), "chat before\r\n" + board);
  const auto remote = turns.play(true, "[e2e4", milliseconds(60), seconds(10));
  ASSERT_TRUE(remote.has_value());
  const auto fromLocal = relay_->log(Direction::FromCaller);
  const std::size_t end = fromLocal.size() - 1;
  EXPECT_EQ(fromLocal[end].byte, 0x18);
  EXPECT_EQ(remote->boardHanded, fromLocal[end].taken);
  EXPECT_EQ(remote->boardSeen, fromLocal[end].delivered);
  EXPECT_GE(remote->thinking(), milliseconds(60));
  EXPECT_LT(remote->thinking(), seconds(5));
  // What a naive clock charges on top: the board's bytes at the rate, the
  // command's first byte, and the delay both ways.
  EXPECT_GE(remote->naive() - remote->thinking(),
            std::int64_t(board.size() + 1) * ByteTime(shape.bitsPerSecond) + 2 * shape.delay);
  EXPECT_EQ(Receive(caller_.get(), 5), "[e2e4");

  // The Local's turn: its board, then its own keys, which it echoes.
  SendAll(caller_.get(), board);
  const auto local = turns.play(false, "[e7e5", milliseconds(30), seconds(10));
  ASSERT_TRUE(local.has_value());
  EXPECT_EQ(local->boardSeen, local->boardHanded);
  EXPECT_EQ(local->commandArrived, local->commandLeft);
  EXPECT_GE(local->thinking(), milliseconds(30));
  EXPECT_EQ(local->naive(), local->thinking());
  EXPECT_EQ(typed, (std::vector<std::string>{"remote [e2e4", "local [e7e5"}));

  // No board comes: no turn.
  EXPECT_FALSE(turns.play(true, "[g1f3", milliseconds(0), milliseconds(300)).has_value());
  EXPECT_EQ(typed.size(), 2u);
}

}  // namespace
}  // namespace rookline::testing
