#pragma once
// The built-in modem's socket for incoming calls: listens on an address and
// hands over connections without waiting.
//
// On a Unix-domain socket's path it makes the socket itself, readable and
// writable by its owner and group only (0660): who may call is who may
// reach the folder it is in and belongs to the socket's group. A socket
// left at the path by a station that died (nothing answers on it) is
// replaced; the socket is removed when the listener closes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/modem/NetAddress.h"
#include "platform/modem/TcpLine.h"

namespace rookline::platform {

// Where calls to `port` reach this machine when it listens on `host`: for
// every interface (host empty), the addresses of its interfaces that are
// up, loopback and IPv6 link-local ones left out, IPv4 first; else `host`
// itself. Each as FormatNetAddress writes it.
std::vector<std::string> ReachableAddresses(const std::string& host, std::uint16_t port);

class TcpListener {
 public:
  TcpListener() = default;
  TcpListener(TcpListener&& other) noexcept;
  TcpListener& operator=(TcpListener&& other) noexcept;
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;
  ~TcpListener();

  // Listens on the address; an empty host means every interface (IPv6 and
  // IPv4 together where the system allows it, else IPv4). Port 0 picks a
  // free port. A local socket's path is made the socket. False when
  // nothing could be bound; nothing is then open.
  bool listen(const NetAddress& address);
  // The next waiting connection, if any.
  std::optional<TcpLine> accept();

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The port actually bound (the one chosen when asked for port 0).
  std::uint16_t port() const { return port_; }
  // Why the last listen() failed (an errno value).
  int lastError() const { return lastError_; }
  void close();

 private:
  bool bindAndListen(const Endpoint& endpoint, bool dualStack);
  bool listenOnPath(const std::string& path);

  int fd_ = -1;
  std::string socketPath_;  // the local socket made, removed on close
  std::uint16_t port_ = 0;
  int lastError_ = 0;
};

}  // namespace rookline::platform
