#include "support/LineRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <stdexcept>

namespace rookline::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr milliseconds kThreadTick{50};  // how often the thread looks at its stop flag
constexpr milliseconds kSendPatience{5000};
constexpr std::uint8_t kFrameCode = 0x18;

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

int NewSocket() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket() failed");
  return fd;
}

// A byte the relay writes goes out at once, not gathered with the next.
void SendAtOnce(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// What the relay reads is acknowledged at once, not with a delayed ACK: the
// sender's kernel then measures the round trip of the loopback itself,
// not the receiver's ACK timer (a station gives that round trip to its
// clock's lag allowance). Linux forgets the setting, so it is renewed
// after every read.
void AcknowledgeAtOnce(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

// Waits for the descriptors until `deadline` (to the nanosecond, not the
// millisecond poll() counts in); false on an error other than EINTR.
bool WaitUntil(std::span<pollfd> fds, RelayClock::time_point deadline) {
  const auto left = std::max(nanoseconds(0), std::chrono::duration_cast<nanoseconds>(
                                                  deadline - RelayClock::now()));
  timespec timeout{};
  timeout.tv_sec = time_t(left.count() / 1'000'000'000);
  timeout.tv_nsec = long(left.count() % 1'000'000'000);
  const int n = ::ppoll(fds.data(), fds.size(), &timeout, nullptr);
  return n >= 0 || errno == EINTR;
}

bool SendAll(int fd, std::span<const std::uint8_t> bytes) {
  const auto deadline = RelayClock::now() + kSendPatience;
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes = bytes.subspan(std::size_t(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    std::array<pollfd, 1> ready{pollfd{fd, POLLOUT, 0}};
    if (RelayClock::now() >= deadline || !WaitUntil(ready, deadline)) return false;
  }
  return true;
}

int ConnectLoopback(std::uint16_t port) {
  const int fd = NewSocket();
  const sockaddr_in address = Loopback(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  if (errno == EINPROGRESS) {
    std::array<pollfd, 1> ready{pollfd{fd, POLLOUT, 0}};
    int error = 0;
    socklen_t length = sizeof error;
    if (WaitUntil(ready, RelayClock::now() + kSendPatience) && ready[0].revents != 0 &&
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
      return fd;
  }
  ::close(fd);
  return -1;
}

}  // namespace

RelayClock::duration ByteTime(int bitsPerSecond) {
  if (bitsPerSecond <= 0) return {};
  return std::chrono::duration_cast<RelayClock::duration>(nanoseconds(10'000'000'000LL) /
                                                          bitsPerSecond);
}

RelayClock::time_point PacedLine::arrival(RelayClock::time_point handed) {
  const RelayClock::time_point start = std::max(handed, lineFree_);
  lineFree_ = start + ByteTime(shape_.bitsPerSecond);
  return lineFree_ + shape_.delay;
}

std::optional<std::size_t> FrameEnd(std::span<const RelayedByte> log, std::size_t from) {
  bool open = false;
  for (std::size_t i = from; i < log.size(); ++i) {
    if (log[i].byte != kFrameCode) continue;
    if (open) return i;
    open = true;
  }
  return std::nullopt;
}

// One end of the call: its socket, and the bytes on their way from it to
// the other end.
struct LineRelay::Side {
  int fd = -1;
  PacedLine line;
  // Where in the log the bytes still on the line are, and when each is due.
  std::deque<std::pair<std::size_t, RelayClock::time_point>> onTheLine;
  std::vector<RelayedByte>* log;
};

LineRelay::LineRelay(std::uint16_t answererPort, LineShape shape)
    : shape_(shape), answererPort_(answererPort), listener_(NewSocket()) {
  const int on = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = Loopback(0);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 4) != 0) {
    ::close(listener_);
    throw std::runtime_error("the relay cannot listen on 127.0.0.1");
  }
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

LineRelay::~LineRelay() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
  ::close(listener_);
}

std::vector<RelayedByte> LineRelay::log(Direction direction) {
  std::lock_guard lock(mutex_);
  return direction == Direction::FromCaller ? fromCaller_ : fromAnswerer_;
}

bool LineRelay::waitFor(Direction direction,
                        const std::function<bool(std::span<const RelayedByte>)>& holds,
                        RelayClock::duration patience) {
  std::unique_lock lock(mutex_);
  const auto& log = direction == Direction::FromCaller ? fromCaller_ : fromAnswerer_;
  return changed_.wait_for(lock, patience, [&] { return holds(log); });
}

bool LineRelay::waitFinished(RelayClock::duration patience) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, patience, [this] { return finished_; });
}

void LineRelay::run(std::stop_token stop) {
  int caller = -1;
  while (!stop.stop_requested() && caller < 0) {
    std::array<pollfd, 1> ready{pollfd{listener_, POLLIN, 0}};
    WaitUntil(ready, RelayClock::now() + kThreadTick);
    if (ready[0].revents & POLLIN)
      caller = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  }
  const int answerer = caller >= 0 ? ConnectLoopback(answererPort_) : -1;
  std::array<Side, 2> sides{Side{caller, PacedLine(shape_), {}, &fromCaller_},
                            Side{answerer, PacedLine(shape_), {}, &fromAnswerer_}};
  for (const Side& side : sides)
    if (side.fd >= 0) {
      SendAtOnce(side.fd);
      AcknowledgeAtOnce(side.fd);
    }

  bool up = caller >= 0 && answerer >= 0;
  while (up && !stop.stop_requested()) {
    // Sleep until a byte is due at the far end, something comes, or the
    // tick.
    RelayClock::time_point wake = RelayClock::now() + kThreadTick;
    for (const Side& side : sides)
      if (!side.onTheLine.empty()) wake = std::min(wake, side.onTheLine.front().second);
    std::array<pollfd, 2> fds{pollfd{sides[0].fd, POLLIN, 0}, pollfd{sides[1].fd, POLLIN, 0}};
    if (!WaitUntil(fds, wake)) break;

    for (std::size_t i = 0; i < 2 && up; ++i) {
      if (fds[i].revents == 0) continue;
      std::uint8_t buffer[4096];
      const ssize_t n = ::recv(sides[i].fd, buffer, sizeof buffer, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        up = false;  // a hang-up: the line goes dead both ways
        break;
      }
      AcknowledgeAtOnce(sides[i].fd);
      const RelayClock::time_point taken = RelayClock::now();
      std::lock_guard lock(mutex_);
      for (ssize_t b = 0; b < n; ++b) {
        const RelayClock::time_point due = sides[i].line.arrival(taken);
        sides[i].onTheLine.emplace_back(sides[i].log->size(), due);
        sides[i].log->push_back({buffer[b], taken, due, {}});
      }
      changed_.notify_all();
    }

    // What is due goes out, in one write a side.
    for (std::size_t i = 0; i < 2 && up; ++i) {
      Side& from = sides[i];
      const int to = sides[1 - i].fd;
      const RelayClock::time_point now = RelayClock::now();
      std::vector<std::uint8_t> due;
      {
        std::lock_guard lock(mutex_);
        while (due.size() < from.onTheLine.size() && from.onTheLine[due.size()].second <= now)
          due.push_back((*from.log)[from.onTheLine[due.size()].first].byte);
      }
      if (due.empty()) continue;
      if (!SendAll(to, due)) {
        up = false;
        break;
      }
      const RelayClock::time_point delivered = RelayClock::now();
      std::lock_guard lock(mutex_);
      for (std::size_t b = 0; b < due.size(); ++b) {
        (*from.log)[from.onTheLine.front().first].delivered = delivered;
        from.onTheLine.pop_front();
      }
      changed_.notify_all();
    }
  }
  for (const Side& side : sides)
    if (side.fd >= 0) ::close(side.fd);
  std::lock_guard lock(mutex_);
  finished_ = true;
  changed_.notify_all();
}

std::optional<TimedTurn> TimedTurns::play(bool atRemote, const std::string& command,
                                          RelayClock::duration think,
                                          RelayClock::duration patience) {
  // The board: whole when the Local has handed over its last byte, and
  // before the Remote once that byte is delivered.
  std::size_t frameEnd = 0;
  if (!relay_.waitFor(
          Direction::FromCaller,
          [&](std::span<const RelayedByte> log) {
            const auto end = FrameEnd(log, nextFrom_);
            if (end) frameEnd = *end;
            return end && (!atRemote || log[*end].isDelivered());
          },
          patience))
    return std::nullopt;
  TimedTurn turn;
  turn.atRemote = atRemote;
  const RelayedByte boardEnd = relay_.log(Direction::FromCaller)[frameEnd];
  turn.boardHanded = boardEnd.taken;
  turn.boardSeen = atRemote ? boardEnd.delivered : boardEnd.taken;

  // The command, from the player's station; the Local's own keys come
  // after the board it draws.
  const Direction from = atRemote ? Direction::FromAnswerer : Direction::FromCaller;
  const std::size_t before = atRemote ? relay_.log(from).size() : frameEnd + 1;
  std::this_thread::sleep_until(turn.boardSeen + think);
  std::size_t opener = 0;
  const auto opened = [&](std::span<const RelayedByte> log) {
    for (std::size_t i = before; i < log.size(); ++i)
      if (log[i].byte == '[') {
        opener = i;
        return !atRemote || log[i].isDelivered();
      }
    return false;
  };
  // Keys typed into the Local's pane have, rarely and only on a busy
  // machine, never reached the line (nothing shown on either screen while
  // its clock ran on): typed again after a while, the turn is still timed
  // from the byte that did arrive, so what is measured stays true; the
  // retyping is counted and shown.
  type_(atRemote, command);
  bool arrived = relay_.waitFor(from, opened, std::min<RelayClock::duration>(kRetypeAfter, patience));
  for (int again = 0; !arrived && again < kMostRetypes; ++again) {
    ++turn.retyped;
    type_(atRemote, command);
    arrived = relay_.waitFor(from, opened, patience);
  }
  if (!arrived) return std::nullopt;
  const RelayedByte first = relay_.log(from)[opener];
  turn.commandLeft = first.taken;
  turn.commandArrived = atRemote ? first.delivered : first.taken;
  // The board that answers comes after what the Local had sent so far
  // (it has the command's first byte only now).
  nextFrom_ = atRemote ? relay_.log(Direction::FromCaller).size() : opener + 1;
  return turn;
}

}  // namespace rookline::testing
