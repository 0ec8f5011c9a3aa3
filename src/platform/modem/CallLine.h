#pragma once
// What the built-in modem talks to once a call is up: the call's line, seen
// as the station's bytes in and out. Its kinds are the TCP line itself
// (TcpLine.h), the private line (PrivateCall.h: a TCP line wrapped by the
// private session) and the line of a call answered without a key, which
// holds a call's first bytes while they may be a private caller's first
// message (KeylessAnswerLine.h). The modem holds no knowledge of any kind:
// it reads, writes, flushes and hangs up, and after NO CARRIER says what
// the line says about how the call ended.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event/Time.h"

namespace rookline::platform {

enum class LineStatus { Good, Empty, Closed };

struct LineResult {
  LineStatus status = LineStatus::Empty;
  std::size_t count = 0;  // bytes moved when Good
};

class CallLine {
 public:
  virtual ~CallLine() = default;

  // Up to into.size() of the other station's bytes. Closed once the call
  // ended (endedBecause() says why).
  virtual LineResult receive(std::span<std::uint8_t> into) = 0;
  // Takes as many of the station's bytes as it can now.
  virtual LineResult send(std::span<const std::uint8_t> bytes) = 0;
  // Puts on the socket what it took and has not yet sent; false when the
  // connection broke.
  virtual bool flush() { return true; }
  // Bytes taken from the station are still waiting for the socket.
  virtual bool sending() const { return false; }
  // Bytes for the station wait without the socket: read now.
  virtual bool readable() const { return false; }
  // When it next needs reading even with the socket quiet.
  virtual TimePoint nextDeadline() const { return kForever; }
  // The other side hung up or the connection broke, whether or not unread
  // bytes still wait.
  virtual bool hungUp() const = 0;
  virtual bool isOpen() const = 0;
  virtual int fd() const = 0;
  // This side hangs up (a private line says so first).
  virtual void close() = 0;
  virtual bool isPrivate() const { return false; }

  // The other side hung up while the call was held in command mode: the
  // bytes the line took from the socket that are the station's (the rest
  // go with the call), after it read what it needs to tell how it ended.
  virtual std::vector<std::uint8_t> endWhileHeld() { return {}; }
  // For the log: why the call ended.
  virtual std::string endedBecause() const = 0;
  // One plain sentence for the station's player after NO CARRIER, or none.
  virtual std::string_view sayAfterEnd() const { return {}; }
  virtual std::string peerName() const = 0;
  // The kernel's smoothed round-trip time of the connection under the call
  // (TCP_INFO); none for a local socket or before it is connected.
  virtual std::optional<std::chrono::microseconds> roundTrip() const { return std::nullopt; }
};

}  // namespace rookline::platform
