#pragma once
// A line with a known rate and a known delay between two real stations'
// built-in modems, for the tests and benchmarks that measure the chess
// clock: the caller dials the relay's port, the relay calls the answerer,
// and every byte from either side reaches the other as it would over a
// serial line of that rate followed by a wire of that delay. Each byte is
// logged with when the relay took it from its sender and when it handed it
// to its receiver, so a test knows when a board's last byte reached the
// Remote and when the first byte of the Remote's command left it.
//
// The relay runs on its own thread; every wait has a deadline; the thread
// stops when the object goes. When one side hangs up the other side's
// connection is closed too, dropping what was still on the line.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace rookline::testing {

using RelayClock = std::chrono::steady_clock;

// One direction of the line: the rate it is paced at and the delay of the
// wire after it.
struct LineShape {
  // Bits a second, ten bits a byte (start, eight data, stop); 0 for a line
  // with no pacing at all.
  int bitsPerSecond = 0;
  RelayClock::duration delay{};
};

// How long one byte takes on a line of this rate (zero when unpaced).
RelayClock::duration ByteTime(int bitsPerSecond);

// When each byte handed to one direction of a line reaches the far end: a
// byte starts when it is handed over and the byte before it has finished,
// takes ByteTime, and arrives `delay` after it has finished. Pure, so the
// schedule is tested without sockets or a clock.
class PacedLine {
 public:
  explicit PacedLine(LineShape shape) : shape_(shape) {}
  // The byte handed over at `handed` arrives at the returned time. Bytes
  // are handed over in order (a time before the last one counts as the
  // last one).
  RelayClock::time_point arrival(RelayClock::time_point handed);
  const LineShape& shape() const { return shape_; }

 private:
  LineShape shape_;
  RelayClock::time_point lineFree_{};  // when the last byte finished
};

struct RelayedByte {
  std::uint8_t byte = 0;
  RelayClock::time_point taken{};      // read from its sender
  RelayClock::time_point due{};        // when the line brings it to the far end
  RelayClock::time_point delivered{};  // written to its receiver (never before due)
};

enum class Direction { FromCaller, FromAnswerer };

class LineRelay {
 public:
  // Listens on 127.0.0.1 (a port of the kernel's choice) for one call,
  // which it passes on to 127.0.0.1:answererPort.
  LineRelay(std::uint16_t answererPort, LineShape shape);
  ~LineRelay();
  LineRelay(const LineRelay&) = delete;
  LineRelay& operator=(const LineRelay&) = delete;

  std::uint16_t port() const { return port_; }
  const LineShape& shape() const { return shape_; }

  // Every byte delivered so far in one direction, in order.
  std::vector<RelayedByte> delivered(Direction direction);
  // Waits until what has been delivered in `direction` satisfies
  // `holds`; false when the deadline passes first.
  bool waitFor(Direction direction,
               const std::function<bool(std::span<const RelayedByte>)>& holds,
               RelayClock::duration patience);
  // True once the call has ended on both sides.
  bool waitFinished(RelayClock::duration patience);

 private:
  struct Side;
  void run(std::stop_token stop);

  LineShape shape_;
  std::uint16_t answererPort_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RelayedByte> fromCaller_;
  std::vector<RelayedByte> fromAnswerer_;
  bool finished_ = false;
  std::jthread thread_;
};

// In a log of delivered bytes: the index of the byte that closes the
// first board frame opening at or after `from` (a frame opens and closes
// with the same code, 0x18), or nothing while it has not been delivered.
std::optional<std::size_t> FrameEnd(std::span<const RelayedByte> log, std::size_t from);

}  // namespace rookline::testing
