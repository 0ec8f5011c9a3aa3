#pragma once
// One TCP stream of the built-in modem's telephone line: a non-blocking
// socket that is either connecting (an outgoing call), or connected. Every
// operation returns at once; what a call would have waited for is reported
// as Empty (nothing now) and the caller polls fd() for it. Connected, it is
// the plain kind of call line: the stations' bytes as they are.
#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/modem/CallLine.h"
#include "platform/modem/NetAddress.h"

namespace rookline::platform {

// A resolved address to connect to or listen on.
struct Endpoint {
  sockaddr_storage address{};
  socklen_t length = 0;
};

// An errno value as words, for the log.
std::string ErrorText(int error);

// Looks the address up (numeric addresses without a lookup; names through
// the system resolver, which may consult DNS). Empty when nothing resolves
// or the host is empty.
// A local socket's address is its one endpoint, without a lookup.
std::vector<Endpoint> ResolveEndpoints(const NetAddress& address);
// The endpoint of a Unix-domain socket (a path longer than the address
// holds is cut; NetAddress refuses such paths beforehand).
Endpoint LocalSocketEndpoint(const std::string& path);

class TcpLine final : public CallLine {
 public:
  enum class ConnectState { Connecting, Connected, Refused, Failed };

  TcpLine() = default;
  explicit TcpLine(int connectedFd);  // takes ownership
  TcpLine(TcpLine&& other) noexcept;
  TcpLine& operator=(TcpLine&& other) noexcept;
  TcpLine(const TcpLine&) = delete;
  TcpLine& operator=(const TcpLine&) = delete;
  ~TcpLine() override;

  // Starts a non-blocking connect to the first endpoint that accepts one;
  // the rest are tried in turn by connectProgress() if it fails.
  void startConnect(std::vector<Endpoint> candidates);
  // Where the connect stands, without waiting. Refused when the last
  // candidate answered "connection refused", Failed for any other error.
  ConnectState connectProgress();

  // Takes up to into.size() bytes. Closed when the other side has closed
  // or the connection broke.
  LineResult receive(std::span<std::uint8_t> into) override;
  // Hands over as many bytes as the socket takes now.
  LineResult send(std::span<const std::uint8_t> bytes) override;
  // True when the other side has hung up or the connection broke, whether
  // or not unread bytes are still waiting.
  bool hungUp() const override;

  bool isOpen() const override { return fd_ >= 0; }
  int fd() const override { return fd_; }
  void close() override;
  // Closes with a reset rather than the usual goodbye: the other side
  // learns at once that it was let go.
  void abort();

  // For the log: why the connect failed or the connection ended (an errno
  // value, 0 for an orderly close), and the other side's address.
  int lastError() const { return lastError_; }
  std::string peerName() const override;
  std::string endedBecause() const override { return ErrorText(lastError_); }
  std::optional<std::chrono::microseconds> roundTrip() const override;

  // The poll events that report a hang-up without reporting waiting data.
  static short hangUpEvents();

 private:
  bool tryNextCandidate();

  int fd_ = -1;
  bool connecting_ = false;
  int lastError_ = 0;
  std::vector<Endpoint> candidates_;
  std::size_t nextCandidate_ = 0;
};

}  // namespace rookline::platform
