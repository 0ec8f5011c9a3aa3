#pragma once
// The other end of a station's line, played by the test: raw TCP on
// 127.0.0.1 only. A caller dials into a station's built-in modem, an
// answerer takes a station's call, a flood blasts bytes at full speed, and
// a line tap sits between two real stations and can hold a board frame
// half-way while one of them dies.
//
// Every wait here has a deadline; background threads stop when their
// object goes.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "e2e/Tmux.h"

namespace rookline::e2e {

// A port on 127.0.0.1 that the kernel just handed out and nobody holds.
std::uint16_t FreeLoopbackPort();
// A port of four digits on 127.0.0.1 that nobody holds now, so that
// "127.0.0.1:PORT" is exactly the dial window's 14 characters.
std::uint16_t FreeFourDigitLoopbackPort();

class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { close(); }
  Socket(Socket&& other) noexcept : fd_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept;

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int release();
  void close();

  // Sends every byte, waiting while the other side is slow; false when
  // the connection breaks or the deadline passes.
  bool sendAll(std::span<const std::uint8_t> bytes, Clock::duration patience);
  bool sendAll(std::string_view bytes, Clock::duration patience);
  // Waits up to `patience` for at least `count` bytes (or the other side
  // closing) and returns what came.
  std::string receive(std::size_t count, Clock::duration patience);
  // Waits until the other side closes; false when the deadline passes.
  bool waitClosed(Clock::duration patience);

 private:
  int fd_ = -1;
};

// Connects to 127.0.0.1:port; an empty socket when that fails in time.
Socket ConnectLoopback(std::uint16_t port, Clock::duration patience);

class Listener {
 public:
  Listener();  // on 127.0.0.1, a port of the kernel's choice
  std::uint16_t port() const { return port_; }
  // An empty socket when nobody calls in time.
  Socket accept(Clock::duration patience);

 private:
  Socket socket_;
  std::uint16_t port_ = 0;
};

// What a flood sends: any byte at all, or bytes in which every '[' is
// followed by four that make neither a keyword nor a move (so the random
// stream cannot legitimately play or save on a Local Node).
enum class FloodBytes { Any, NoCommands };

// Sends pseudo-random bytes (from a fixed seed) as fast as the socket
// takes them and reads and drops whatever comes back, from its own thread,
// until stopped or the connection breaks.
class Flood {
 public:
  Flood(Socket socket, std::uint32_t seed, FloodBytes kind);
  ~Flood();
  void stop();
  std::uint64_t bytesSent() const { return sent_; }
  std::uint64_t bytesReceived() const { return received_; }
  bool broken() const { return broken_; }

 private:
  void run(std::stop_token stop);

  Socket socket_;
  std::uint32_t seed_;
  FloodBytes kind_;
  std::atomic<std::uint64_t> sent_{0};
  std::atomic<std::uint64_t> received_{0};
  std::atomic<bool> broken_{false};
  std::jthread thread_;
};

// Relays one call between a dialling station and an answering one, byte
// for byte in both directions. When one side hangs up, the other side's
// connection is closed too, dropping whatever the tap was holding, as a
// line that goes dead would.
//
// holdInFrame(n): the next board frame from the caller (0x18) passes with
// n more bytes; the rest waits in the tap until the call ends.
// flipInNext(n): in the next bytes from the caller that pass in one piece
// and are longer than n, the one at n is changed. carried(): everything
// the tap has passed, both ways.
class LineTap {
 public:
  explicit LineTap(std::uint16_t answererPort);
  ~LineTap();
  std::uint16_t port() const { return listener_.port(); }

  void holdInFrame(std::size_t bytesAfterOpener);
  void flipInNext(std::size_t offset);
  // Ends the connection both ways, as someone on the path would.
  void cut();
  std::string carried();
  // True once a frame is being held.
  bool waitHolding(Clock::duration patience);
  // True once both sides are closed.
  bool waitFinished(Clock::duration patience);

 private:
  void run(std::stop_token stop);
  // Bytes from the caller that may pass now; the rest is held.
  std::size_t passable(std::span<const std::uint8_t> bytes);

  Listener listener_;
  std::uint16_t answererPort_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::size_t> holdAfter_;  // armed: bytes to pass after the opener
  std::optional<std::size_t> passLeft_;   // in the frame: bytes still to pass
  std::optional<std::size_t> flipAt_;
  std::string carried_;
  bool holding_ = false;
  bool finished_ = false;
  bool cut_ = false;
  std::jthread thread_;
};

}  // namespace rookline::e2e
