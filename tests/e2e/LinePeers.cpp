/*
 * Non-blocking loopback TCP sockets, and two threaded peers built on them, let a test act as the
 * far end of a line. Socket owns one descriptor; it tries a call first and polls only when the
 * kernel would block, against a deadline fixed on entry. Flood and LineTap each run their loop on
 * a thread started by the constructor, and poll in short ticks so that a stop request is noticed
 * on a quiet line. Flood hands its figures to the test through atomics; LineTap shares its flags
 * and its record under one mutex. A hold or a flip has to be armed before the bytes it is meant
 * for arrive.
 */
#include "e2e/LinePeers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <random>
#include <stdexcept>
#include <vector>

namespace rookline::e2e {
namespace {

constexpr milliseconds kThreadTick{50};  // how often a peer's thread looks at its stop flag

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

// A deadline already past gives 0, because poll() takes a negative timeout as "wait for ever". The
// upper clamp keeps the value within an int.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : int(std::min<long long>(left, 60'000));
}

// Waits for the socket to be ready for `events`; false at the deadline.
bool WaitReady(int fd, short events, Clock::time_point deadline) {
  // A signal only restarts the poll, with the time left worked out afresh, so interruptions do not
  // lengthen the wait. A broken connection also counts as ready, since poll() reports errors
  // unasked; the caller's next send or recv then finds out.
  for (;;) {
    pollfd ready{fd, events, 0};
    const int n = ::poll(&ready, 1, MillisecondsLeft(deadline));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Bytes after a '[' on a Local Node: a command's first character that
// starts no keyword (CONF DISK FLIP TIME SIZE QUIT DIAL OVER SHOW LIST
// HELP BACK SAVE LOAD) and no move (a file letter), and characters that
// neither edit the command (Backspace) nor vanish from it (the colour and
// frame codes).
bool EditsOrVanishes(std::uint8_t byte) {
  return byte == 0x08 || byte == 0x9D || byte == 0x9E || byte == 0x18;
}
bool StartsCommand(std::uint8_t byte) {
  const std::uint8_t upper = (byte >= 'a' && byte <= 'z') ? std::uint8_t(byte - 32) : byte;
  if (upper >= 'A' && upper <= 'H') return true;
  for (const char c : std::string_view("CDFTSQOLHB"))
    if (upper == std::uint8_t(c)) return true;
  return false;
}

}  // namespace

// Binding to port 0 makes the kernel choose, and getsockname() reads the choice back. The socket
// closes on return, which releases the port for the caller to use.
std::uint16_t FreeLoopbackPort() {
  Socket socket(NewSocket());
  sockaddr_in address = Loopback(0);
  if (::bind(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("bind to 127.0.0.1:0 failed");
  socklen_t length = sizeof address;
  ::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

std::uint16_t FreeFourDigitLoopbackPort() {
  constexpr int kFirst = 2000, kLast = 9999;
  std::random_device seed;
  // The search starts at a random port and wraps round, trying each port of the range once. From
  // 9998 it goes to 9999 and then to 2000 + (7998 + 2) % 8000 = 2000.
  const int start = kFirst + int(seed() % unsigned(kLast - kFirst + 1));
  for (int i = 0; i <= kLast - kFirst; ++i) {
    const int port = kFirst + (start - kFirst + i) % (kLast - kFirst + 1);
    Socket socket(NewSocket());
    sockaddr_in address = Loopback(std::uint16_t(port));
    if (::bind(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
      return std::uint16_t(port);
  }
  throw std::runtime_error("no free port of four digits on 127.0.0.1");
}

// ---------------------------------------------------------------------------
// Socket

Socket& Socket::operator=(Socket&& other) noexcept {
  // Without this check a self-move would close the very descriptor it is meant to keep.
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

// Hands ownership to the caller: with fd_ at -1 the destructor has nothing left to close.
int Socket::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void Socket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool Socket::sendAll(std::span<const std::uint8_t> bytes, Clock::duration patience) {
  const auto deadline = Clock::now() + patience;
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; SIGPIPE would by
    // default end the whole test program. After a false result, part of the bytes may already have
    // gone out.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes = bytes.subspan(std::size_t(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    if (!WaitReady(fd_, POLLOUT, deadline)) return false;
  }
  return true;
}

bool Socket::sendAll(std::string_view bytes, Clock::duration patience) {
  return sendAll(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                 patience);
}

std::string Socket::receive(std::size_t count, Clock::duration patience) {
  const auto deadline = Clock::now() + patience;
  std::string got;
  while (got.size() < count) {
    char buffer[4096];
    // Never asks for more than is still missing, so later bytes stay in the socket for the next
    // call: a count of 5000 reads at most 4096 and then at most 904. A result shorter than count
    // means a close, an error or the deadline.
    const ssize_t n = ::recv(fd_, buffer, std::min(sizeof buffer, count - got.size()), 0);
    if (n > 0) {
      got.append(buffer, std::size_t(n));
      continue;
    }
    if (n == 0) break;  // closed
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
    if (!WaitReady(fd_, POLLIN, deadline)) break;
  }
  return got;
}

// The end of the stream shows only after the data before it, so whatever still arrives is read and
// dropped. A reset connection counts as closed too.
bool Socket::waitClosed(Clock::duration patience) {
  const auto deadline = Clock::now() + patience;
  for (;;) {
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n == 0) return true;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return true;
    if (n < 0 && !WaitReady(fd_, POLLIN, deadline)) return false;
  }
}

Socket ConnectLoopback(std::uint16_t port, Clock::duration patience) {
  Socket socket(NewSocket());
  const sockaddr_in address = Loopback(port);
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
    return socket;
  if (errno != EINPROGRESS) return {};
  if (!WaitReady(socket.fd(), POLLOUT, Clock::now() + patience)) return {};
  // A refused connection makes the socket writable as well, so only SO_ERROR tells success from
  // failure.
  int error = 0;
  socklen_t length = sizeof error;
  ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length);
  if (error != 0) return {};
  return socket;
}

// ---------------------------------------------------------------------------
// Listener

Listener::Listener() : socket_(NewSocket()) {
  // The socket is listening once the constructor returns, so a station may dial before accept() is
  // called; the kernel queues the call.
  const int on = 1;
  ::setsockopt(socket_.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = Loopback(0);
  if (::bind(socket_.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket_.fd(), 4) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  socklen_t length = sizeof address;
  ::getsockname(socket_.fd(), reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

Socket Listener::accept(Clock::duration patience) {
  if (!WaitReady(socket_.fd(), POLLIN, Clock::now() + patience)) return {};
  // The accepted socket does not inherit the listener's non-blocking mode on Linux, so it is asked
  // for again; Socket's deadlines depend on it.
  const int fd = ::accept4(socket_.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  return fd >= 0 ? Socket(fd) : Socket();
}

// ---------------------------------------------------------------------------
// Flood

Flood::Flood(Socket socket, std::uint32_t seed, FloodBytes kind)
    : socket_(std::move(socket)), seed_(seed), kind_(kind) {
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

Flood::~Flood() {
  stop();
}

// May be called again, as the destructor does after a test's own call: a joined thread is no
// longer joinable. Once it returns, the counters no longer change.
void Flood::stop() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

void Flood::run(std::stop_token stop) {
  std::mt19937 random(seed_);
  std::uniform_int_distribution<int> anyByte(0, 255);
  std::vector<std::uint8_t> chunk;
  std::size_t offset = 0;
  // Lives outside refill, so a '[' at the very end of one chunk still shapes the first bytes of
  // the next.
  int afterBracket = 0;  // bytes of a command still to shape
  const auto refill = [&] {
    chunk.clear();
    offset = 0;
    while (chunk.size() < 8192) {
      auto byte = std::uint8_t(anyByte(random));
      if (kind_ == FloodBytes::NoCommands && afterBracket > 0) {
        // Unsuitable bytes are drawn again. The count is 4 only for the first byte after the
        // bracket: an 'e' there is redrawn, while an 'e' at count 3 is kept.
        while (EditsOrVanishes(byte) || (afterBracket == 4 && StartsCommand(byte)))
          byte = std::uint8_t(anyByte(random));
        --afterBracket;
      } else if (byte == '[') {
        afterBracket = 4;
      }
      chunk.push_back(byte);
    }
  };
  refill();
  while (!stop.stop_requested()) {
    pollfd ready{socket_.fd(), POLLIN | POLLOUT, 0};
    if (::poll(&ready, 1, int(kThreadTick.count())) < 0 && errno != EINTR) break;
    // Replies have to be drained, or a station that sends back much would find its own sends
    // stalled.
    if (ready.revents & POLLIN) {
      char sink[8192];
      const ssize_t n = ::recv(socket_.fd(), sink, sizeof sink, 0);
      if (n == 0) break;
      if (n > 0) received_ += std::uint64_t(n);
    }
    if (ready.revents & (POLLERR | POLLHUP)) break;
    if (ready.revents & POLLOUT) {
      const ssize_t n =
          ::send(socket_.fd(), chunk.data() + offset, chunk.size() - offset, MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
      if (n > 0) {
        sent_ += std::uint64_t(n);
        offset += std::size_t(n);
        // A send may take only part of the chunk; new bytes are drawn only when all of it has
        // gone, so the seeded stream has no gaps or repeats.
        if (offset == chunk.size()) refill();
      }
    }
  }
  // Leaving the loop without a stop request means that the connection failed.
  if (!stop.stop_requested()) broken_ = true;
}

// ---------------------------------------------------------------------------
// LineTap

LineTap::LineTap(std::uint16_t answererPort) : answererPort_(answererPort) {
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

LineTap::~LineTap() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void LineTap::holdInFrame(std::size_t bytesAfterOpener) {
  std::lock_guard lock(mutex_);
  holdAfter_ = bytesAfterOpener;
}

void LineTap::flipInNext(std::size_t offset) {
  std::lock_guard lock(mutex_);
  flipAt_ = offset;
}

// Only sets a flag; the relay thread acts on it at its next pass, within about a tick when the
// line is idle.
void LineTap::cut() {
  std::lock_guard lock(mutex_);
  cut_ = true;
}

std::string LineTap::carried() {
  std::lock_guard lock(mutex_);
  return carried_;
}

bool LineTap::waitHolding(Clock::duration patience) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, patience, [this] { return holding_; });
}

bool LineTap::waitFinished(Clock::duration patience) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, patience, [this] { return finished_; });
}

// State carries over between calls, and run() removes what passed, so a byte is counted once. With
// holdAfter_ at 3, the bytes 41 18 01 02 03 04 give 5: the opener sets passLeft_ to 3, the next
// three use it up, and 04 starts the hold. The hold therefore begins only when a byte beyond the
// allowance arrives, and from then on nothing passes.
std::size_t LineTap::passable(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  if (holding_) return 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (passLeft_) {
      if (*passLeft_ == 0) {
        holding_ = true;
        changed_.notify_all();
        return i;
      }
      --*passLeft_;
    } else if (holdAfter_ && bytes[i] == 0x18) {
      passLeft_ = *holdAfter_;
      holdAfter_.reset();
    }
  }
  return bytes.size();
}

void LineTap::run(std::stop_token stop) {
  // Accepting in short steps lets the destructor end a tap that nobody has dialled.
  Socket caller;
  while (!stop.stop_requested() && !caller.isOpen()) caller = listener_.accept(kThreadTick);
  Socket answerer;
  if (caller.isOpen()) answerer = ConnectLoopback(answererPort_, seconds(5));

  // Bytes read but not yet passed on, per direction.
  std::vector<std::uint8_t> toAnswerer;
  std::vector<std::uint8_t> toCaller;
  while (!stop.stop_requested() && caller.isOpen() && answerer.isOpen()) {
    std::array<pollfd, 2> fds = {pollfd{caller.fd(), POLLIN, 0}, pollfd{answerer.fd(), POLLIN, 0}};
    if (::poll(fds.data(), fds.size(), int(kThreadTick.count())) < 0 && errno != EINTR) break;
    bool hungUp = false;
    for (std::size_t side = 0; side < 2; ++side) {
      if (fds[side].revents == 0) continue;
      std::uint8_t buffer[4096];
      const ssize_t n = ::recv(fds[side].fd, buffer, sizeof buffer, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        hungUp = true;
        continue;
      }
      if (n > 0)
        (side == 0 ? toAnswerer : toCaller)
            .insert((side == 0 ? toAnswerer : toCaller).end(), buffer, buffer + n);
    }
    if (hungUp) break;  // the line goes dead both ways; held bytes are lost
    {
      // The lock is dropped before sending, which can take seconds, and before passable(), which
      // takes the same non-recursive mutex.
      std::lock_guard lock(mutex_);
      if (cut_) break;
      carried_.append(toCaller.begin(), toCaller.end());
    }
    if (!toCaller.empty()) {
      if (!caller.sendAll(std::span<const std::uint8_t>(toCaller), seconds(5))) break;
      toCaller.clear();
    }
    const std::size_t pass = passable(toAnswerer);
    if (pass > 0) {
      std::lock_guard lock(mutex_);
      // An offset beyond this piece stays armed for a later one. The flip comes before the append,
      // so carried() shows the changed byte, such as 0x34 sent on as 0x35.
      if (flipAt_ && *flipAt_ < pass) {
        toAnswerer[*flipAt_] ^= 0x01;
        flipAt_.reset();
      }
      carried_.append(toAnswerer.begin(), toAnswerer.begin() + std::ptrdiff_t(pass));
    }
    if (pass > 0) {
      if (!answerer.sendAll(std::span<const std::uint8_t>(toAnswerer.data(), pass), seconds(5)))
        break;
      // Held bytes move to the front and stay in order for the next pass.
      toAnswerer.erase(toAnswerer.begin(), toAnswerer.begin() + std::ptrdiff_t(pass));
    }
  }
  // Both ends close before finished_ is set, so a true waitFinished() means that the stations have
  // been hung up on. Each way out of the loop comes through here.
  caller.close();
  answerer.close();
  std::lock_guard lock(mutex_);
  finished_ = true;
  changed_.notify_all();
}

}  // namespace rookline::e2e
