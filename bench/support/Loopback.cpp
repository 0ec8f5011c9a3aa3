#include "support/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace rookline::bench {
namespace {

// Port and address go in network byte order. Port 0 asks the kernel to choose one at bind, and
// getsockname then tells which.
sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {
    if (fd < 0) throw std::runtime_error("socket failed");
  }
  ~Fd() { ::close(fd); }
};

}  // namespace

// The socket closes on return, so the port is not reserved: the caller should bind it soon.
std::uint16_t FreeLoopbackPort() {
  Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (::bind(s.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(s.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("no free port on 127.0.0.1");
  return ntohs(address.sin_port);
}

double LoopbackBytesPerSecond(std::size_t bytes) {
  Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::listen(listener.fd, 1) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  // The kernel completes the connection into the listen queue, so connect can return before accept
  // is called and one thread can do both.
  Fd sender(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (::connect(sender.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot connect on 127.0.0.1");
  Fd receiver(::accept(listener.fd, nullptr, nullptr));

  const auto start = std::chrono::steady_clock::now();
  // Sending needs its own thread: a burst larger than the socket buffers would block here with
  // nobody receiving.
  std::thread writer([&] {
    std::vector<char> chunk(4096, 'x');
    for (std::size_t sent = 0; sent < bytes;) {
      // The last piece is cut to fit: 10000 bytes go as 4096, 4096 and 1808.
      const ssize_t n = ::send(sender.fd, chunk.data(), std::min(chunk.size(), bytes - sent), 0);
      if (n <= 0) return;
      sent += std::size_t(n);
    }
  });
  std::vector<char> buffer(4096);
  std::size_t got = 0;
  while (got < bytes) {
    const ssize_t n = ::recv(receiver.fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) break;
    got += std::size_t(n);
  }
  // Taken before the join, so ending the thread is not part of the time.
  const auto elapsed = std::chrono::steady_clock::now() - start;
  writer.join();
  return double(got) / std::chrono::duration<double>(elapsed).count();
}

}  // namespace rookline::bench
