/*
 * Carries a call's bytes over one non-blocking stream socket, TCP or Unix-domain. An outgoing call
 * goes from ResolveEndpoints to startConnect, and connectProgress must then be called until it
 * stops reporting Connecting, since only it clears connecting_ and moves on to the next address.
 * An answered call hands its descriptor to the constructor and counts as connected at once. The
 * descriptor and connecting_ together decide what every operation may do: no descriptor reads as
 * closed, a pending connect as nothing yet. lastError_ outlives close(), so the reason can still
 * be logged afterwards.
 */
#include "platform/modem/TcpLine.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace rookline::platform {
namespace {

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;  // a vanished peer must not raise SIGPIPE
#else
constexpr int kSendFlags = 0;
#endif

bool wouldBlock(int error) {
  // An interrupted call counts as nothing now as well, so the caller simply polls and tries again
  // instead of ending the call.
  return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

void configure(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  sockaddr_storage own{};
  socklen_t length = sizeof own;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &length) != 0 ||
      own.ss_family == AF_UNIX)
    return;  // a local socket has no delay to turn off
  const int one = 1;
  // The modem batches the station's bytes itself and flushes them whole.
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

std::string ErrorText(int error) {
  return error == 0 ? "closed by the other side" : std::strerror(error);
}

Endpoint LocalSocketEndpoint(const std::string& path) {
  Endpoint e;
  auto* local = reinterpret_cast<sockaddr_un*>(&e.address);
  local->sun_family = AF_UNIX;
  // One byte of sun_path is kept for the terminating zero, which the zero-initialised Endpoint
  // already holds.
  const std::size_t n = std::min(path.size(), sizeof local->sun_path - 1);
  std::memcpy(local->sun_path, path.data(), n);
  // The length covers the family field, the path and its zero: with a two-byte family, a path of 6
  // bytes gives 2 + 6 + 1 = 9.
  e.length = socklen_t(offsetof(sockaddr_un, sun_path) + n + 1);
  return e;
}

std::vector<Endpoint> ResolveEndpoints(const NetAddress& address) {
  std::vector<Endpoint> out;
  if (address.isLocalSocket()) return {LocalSocketEndpoint(address.socketPath)};
  if (address.host.empty()) return out;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type the resolver may list the same address once for each type, and each
  // would be tried as a separate candidate.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(address.port);
  if (::getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found) != 0) return out;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Endpoint e;
    std::memcpy(&e.address, a->ai_addr, a->ai_addrlen);
    e.length = socklen_t(a->ai_addrlen);
    out.push_back(e);
  }
  ::freeaddrinfo(found);
  return out;
}

TcpLine::TcpLine(int connectedFd) : fd_(connectedFd) {
  if (fd_ >= 0) configure(fd_);
}

TcpLine::TcpLine(TcpLine&& other) noexcept {
  *this = std::move(other);
}

TcpLine& TcpLine::operator=(TcpLine&& other) noexcept {
  // Moving onto itself must do nothing, because close() would drop the very descriptor being kept.
  if (this != &other) {
    close();
    fd_ = other.fd_;
    connecting_ = other.connecting_;
    lastError_ = other.lastError_;
    candidates_ = std::move(other.candidates_);
    nextCandidate_ = other.nextCandidate_;
    // The source gives up ownership here; otherwise its destructor would close the socket this
    // object now uses.
    other.fd_ = -1;
    other.connecting_ = false;
  }
  return *this;
}

TcpLine::~TcpLine() {
  close();
}

void TcpLine::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  connecting_ = false;
}

void TcpLine::abort() {
  if (fd_ >= 0) {
    // Lingering for zero seconds makes close() discard unsent bytes and reset a TCP connection.
    const linger reset{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  close();
}

std::optional<std::chrono::microseconds> TcpLine::roundTrip() const {
  if (fd_ < 0 || connecting_) return std::nullopt;
  tcp_info info{};
  socklen_t size = sizeof info;
  // A local socket has no TCP_INFO: the call fails and there is no figure.
  if (::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return std::nullopt;
  // The kernel writes back how much of the structure it filled, so the figure counts only when
  // tcpi_rtt lies wholly within that part.
  if (size < socklen_t(offsetof(tcp_info, tcpi_rtt) + sizeof info.tcpi_rtt)) return std::nullopt;
  return std::chrono::microseconds(info.tcpi_rtt);
}

std::string TcpLine::peerName() const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (fd_ < 0 || ::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return "an unknown address";
  if (address.ss_family == AF_UNIX) {
    // The caller on a local socket is known by its user and process, as the
    // system vouches for them.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0)
      return "local user " + std::to_string(peer.uid) + " (process " + std::to_string(peer.pid) +
             ")";
    return "a local socket";
  }
  char host[NI_MAXHOST] = "";
  char port[NI_MAXSERV] = "";
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, port,
                    sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return "an unknown address";
  const std::string text = host;
  // An IPv6 address has colons of its own, so brackets set the port apart: ::1 with port 23
  // becomes [::1]:23.
  return (text.find(':') != std::string::npos ? "[" + text + "]" : text) + ":" + port;
}

void TcpLine::startConnect(std::vector<Endpoint> candidates) {
  close();
  candidates_ = std::move(candidates);
  nextCandidate_ = 0;
  // Stands as the reason when the list is empty, so connectProgress() then reports Failed; any
  // candidate that fails overwrites it.
  lastError_ = EHOSTUNREACH;
  tryNextCandidate();
}

bool TcpLine::tryNextCandidate() {
  close();
  while (nextCandidate_ < candidates_.size()) {
    // The index advances before the attempt, so a failed address is not tried twice and the loop
    // ends.
    const Endpoint& e = candidates_[nextCandidate_++];
    const int fd = ::socket(e.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      lastError_ = errno;
      continue;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&e.address), e.length) == 0 ||
        errno == EINPROGRESS) {
      configure(fd);
      fd_ = fd;
      connecting_ = true;  // settled by connectProgress()
      return true;
    }
    lastError_ = errno;
    ::close(fd);
  }
  return false;
}

TcpLine::ConnectState TcpLine::connectProgress() {
  while (true) {
    // Reached with no descriptor once the candidates run out; lastError_ then belongs to the last
    // one tried, so an earlier refusal followed by a timeout gives Failed.
    if (fd_ < 0) return lastError_ == ECONNREFUSED ? ConnectState::Refused : ConnectState::Failed;
    if (!connecting_) return ConnectState::Connected;
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, 0) <= 0) return ConnectState::Connecting;
    int error = 0;
    socklen_t length = sizeof error;
    // A socket turns writable when its connect fails as well as when it succeeds; SO_ERROR tells
    // the two apart.
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error == 0) {
      connecting_ = false;
      return ConnectState::Connected;
    }
    lastError_ = error;
    tryNextCandidate();  // on to the next address, or closed for good
  }
}

LineResult TcpLine::receive(std::span<std::uint8_t> into) {
  if (fd_ < 0 || connecting_) return {fd_ < 0 ? LineStatus::Closed : LineStatus::Empty, 0};
  // A zero-length read returns 0, which below would be taken for the other side closing.
  if (into.empty()) return {LineStatus::Empty, 0};
  const ssize_t n = ::recv(fd_, into.data(), into.size(), 0);
  if (n > 0) return {LineStatus::Good, std::size_t(n)};
  if (n < 0 && wouldBlock(errno)) return {LineStatus::Empty, 0};
  // A return of 0 is an orderly close and leaves no errno, so 0 is stored and ErrorText() words it
  // as such. The descriptor stays open until close().
  lastError_ = n < 0 ? errno : 0;
  return {LineStatus::Closed, 0};
}

LineResult TcpLine::send(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0 || connecting_) return {fd_ < 0 ? LineStatus::Closed : LineStatus::Empty, 0};
  if (bytes.empty()) return {LineStatus::Empty, 0};
  const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), kSendFlags);
  // The count may be less than was offered; the caller keeps the rest and sends it later.
  if (n > 0) return {LineStatus::Good, std::size_t(n)};
  if (n < 0 && wouldBlock(errno)) return {LineStatus::Empty, 0};
  lastError_ = n < 0 ? errno : 0;
  return {LineStatus::Closed, 0};
}

short TcpLine::hangUpEvents() {
#ifdef POLLRDHUP
  return POLLRDHUP;
#else
  return 0;  // POLLHUP and POLLERR are always reported
#endif
}

bool TcpLine::hungUp() const {
  if (fd_ < 0) return true;
  if (connecting_) return false;
  pollfd p{fd_, hangUpEvents(), 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  // POLLHUP and POLLERR arrive without being asked for, so they are tested even where
  // hangUpEvents() is 0.
  return (p.revents & (hangUpEvents() | POLLHUP | POLLERR)) != 0;
}

}  // namespace rookline::platform
