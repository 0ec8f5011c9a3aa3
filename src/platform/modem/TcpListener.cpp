/*
 * Opens one listening socket at a time, on TCP or at a Unix-domain path, and turns waiting
 * connections into TcpLine objects. listen() first closes what was open, then goes to
 * listenOnPath() or bindAndListen(), which store the descriptor only once the socket is listening.
 * accept() then polls that descriptor without blocking. The descriptor and the socket's path are
 * owned together, so closing or moving the listener deals with both.
 */
#include "platform/modem/TcpListener.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace rookline::platform {

std::vector<std::string> ReachableAddresses(const std::string& host, std::uint16_t port) {
  if (!host.empty()) return {FormatNetAddress({host, port})};
  std::vector<std::string> v4;
  std::vector<std::string> v6;
  ifaddrs* interfaces = nullptr;
  // A failed query gives an empty list, just as a machine with no suitable interface does.
  if (::getifaddrs(&interfaces) != 0) return {};
  for (const ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || (i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0)
      continue;
    const int family = i->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    if (family == AF_INET6) {
      const auto* address = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
      if (IN6_IS_ADDR_LINKLOCAL(&address->sin6_addr) || IN6_IS_ADDR_LOOPBACK(&address->sin6_addr))
        continue;
    }
    char text[NI_MAXHOST] = "";
    const socklen_t length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    if (::getnameinfo(i->ifa_addr, length, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
      continue;
    std::string formatted = FormatNetAddress({text, port});
    auto& list = family == AF_INET ? v4 : v6;
    // Two interfaces can carry the same address; it is listed once, at its first place.
    if (std::find(list.begin(), list.end(), formatted) == list.end())
      list.push_back(std::move(formatted));
  }
  ::freeifaddrs(interfaces);
  v4.insert(v4.end(), v6.begin(), v6.end());
  return v4;
}
namespace {

constexpr int kBacklog = 8;

// Asks the kernel for the port, since a request for port 0 leaves the choice to it. 0 means the
// query failed or the family is not an IP one.
std::uint16_t boundPort(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  if (address.ss_family == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
  if (address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
  return 0;
}

}  // namespace

// The members' default values (-1, empty path) are already set here, so the close() inside the
// assignment finds nothing to release.
TcpListener::TcpListener(TcpListener&& other) noexcept {
  *this = std::move(other);
}

TcpListener& TcpListener::operator=(TcpListener&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    port_ = other.port_;
    socketPath_ = std::move(other.socketPath_);
    // The source must forget both descriptor and path, or its destructor would close our socket
    // and unlink our path.
    other.fd_ = -1;
    other.port_ = 0;
    other.socketPath_.clear();
  }
  return *this;
}

TcpListener::~TcpListener() {
  close();
}

void TcpListener::close() {
  if (fd_ >= 0) ::close(fd_);
  // The path goes with the socket, so nobody finds a station that is gone.
  if (!socketPath_.empty()) ::unlink(socketPath_.c_str());
  socketPath_.clear();
  fd_ = -1;
  port_ = 0;
}

bool TcpListener::listenOnPath(const std::string& path) {
  const Endpoint endpoint = LocalSocketEndpoint(path);
  // The second attempt is only for a stale socket: bind fails with EADDRINUSE, the dead socket is
  // unlinked, and bind is tried once more. A second failure ends it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      lastError_ = errno;
      return false;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&endpoint.address), endpoint.length) == 0) {
      // Owner and group only, whatever the umask gave it: the folder's
      // group says who may call.
      if (::chmod(path.c_str(), 0660) != 0 || ::listen(fd, kBacklog) != 0) {
        // Saved before the cleanup calls, which may change errno.
        lastError_ = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return false;
      }
      fd_ = fd;
      socketPath_ = path;
      return true;
    }
    lastError_ = errno;
    ::close(fd);
    if (lastError_ != EADDRINUSE || attempt > 0) return false;
    // Something is at the path. Only a socket nobody answers on (its
    // station died) is taken away; a file, or a live station, is not ours.
    struct stat found {};
    // lstat does not follow a symbolic link, so a link at the path counts as no socket and stays.
    // lastError_ is still EADDRINUSE.
    if (::lstat(path.c_str(), &found) != 0 || !S_ISSOCK(found.st_mode)) return false;
    TcpLine probe;
    probe.startConnect({endpoint});
    // Any state but a refusal, even an undecided one, leaves the path alone.
    if (probe.connectProgress() != TcpLine::ConnectState::Refused) return false;
    ::unlink(path.c_str());
  }
  return false;
}

bool TcpListener::bindAndListen(const Endpoint& endpoint, bool dualStack) {
  const int fd =
      ::socket(endpoint.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    lastError_ = errno;
    return false;
  }
  // Lets a restarted station bind its port while old connections still linger in TIME_WAIT.
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (dualStack) {
    // With IPV6_V6ONLY off, IPv4 callers reach this same socket as mapped IPv6 addresses.
    const int zero = 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
  }
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&endpoint.address), endpoint.length) != 0 ||
      ::listen(fd, kBacklog) != 0) {
    lastError_ = errno;
    ::close(fd);
    return false;
  }
  fd_ = fd;
  port_ = boundPort(fd);
  return true;
}

bool TcpListener::listen(const NetAddress& address) {
  // Must come first: our own old socket would otherwise still hold the port or answer the probe at
  // the same path.
  close();
  lastError_ = EADDRNOTAVAIL;  // when the host resolves to nothing
  if (address.isLocalSocket()) return listenOnPath(address.socketPath);
  if (address.host.empty()) {
    Endpoint any6;
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&any6.address);
    in6->sin6_family = AF_INET6;
    in6->sin6_addr = in6addr_any;
    in6->sin6_port = htons(address.port);
    any6.length = sizeof(sockaddr_in6);
    if (bindAndListen(any6, true)) return true;
    Endpoint any4;
    auto* in4 = reinterpret_cast<sockaddr_in*>(&any4.address);
    in4->sin_family = AF_INET;
    in4->sin_addr.s_addr = htonl(INADDR_ANY);
    in4->sin_port = htons(address.port);
    any4.length = sizeof(sockaddr_in);
    return bindAndListen(any4, false);
  }
  // The first endpoint that binds wins; if none does, lastError_ tells of the last one tried.
  for (const Endpoint& endpoint : ResolveEndpoints(address))
    if (bindAndListen(endpoint, false)) return true;
  return false;
}

std::optional<TcpLine> TcpListener::accept() {
  if (fd_ < 0) return std::nullopt;
  while (true) {
    // On Linux an accepted socket does not inherit these flags from the listening one, so they are
    // asked for again.
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) return TcpLine(fd);
    // A caller that gave up before we got to it: look at the next one.
    if (errno == ECONNABORTED || errno == EINTR) continue;
    // An empty queue (EAGAIN) and a real failure, such as running out of descriptors, look the
    // same to the caller.
    return std::nullopt;
  }
}

}  // namespace rookline::platform
