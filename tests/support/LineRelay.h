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
  bool isDelivered() const { return delivered != RelayClock::time_point{}; }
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

  // Every byte taken so far in one direction, in order; one not yet
  // delivered has no `delivered` time (the clock's epoch).
  std::vector<RelayedByte> log(Direction direction);
  // Waits until the log of `direction` satisfies `holds`; false when the
  // deadline passes first.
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

// In a relay's log: the index of the byte that closes the first board
// frame opening at or after `from` (a frame opens and closes with the same
// code, 0x18), or nothing while it has not come.
std::optional<std::size_t> FrameEnd(std::span<const RelayedByte> log, std::size_t from);

// One turn of a game played through the relay, timed by its log: the
// caller is the Local Node, the answerer the Remote.
// How long TimedTurns waits for a typed command's first byte on the line
// before typing it again, and how often it does.
inline constexpr std::chrono::seconds kRetypeAfter{8};
inline constexpr int kMostRetypes = 1;

struct TimedTurn {
  bool atRemote = false;
  // When the board the player moves on was whole before them: for the
  // Remote, when its last byte was delivered there; for the Local, when
  // the Local handed it to the line (it draws its screen and sends at
  // once).
  RelayClock::time_point boardSeen{};
  // When the Local handed the board's last byte to the line.
  RelayClock::time_point boardHanded{};
  // When the command's first byte left the player's station, and when it
  // reached the Local (the same for the Local's own keys).
  RelayClock::time_point commandLeft{};
  RelayClock::time_point commandArrived{};
  // How often the command had to be typed again (see TimedTurns::play).
  int retyped = 0;

  // How long the player thought, as the player's station saw it.
  RelayClock::duration thinking() const { return commandLeft - boardSeen; }
  // What a clock that ignores the line charges: from the board leaving
  // the Local to the command reaching it.
  RelayClock::duration naive() const { return commandArrived - boardHanded; }
};

// Plays turns through a relay: waits for the next board the Local sends,
// lets the player think exactly `think` from when the board was whole
// before them, types the command at that player's station (`type`) and
// notes when its first byte left and arrived. The board frames are those
// of the Local's log; the command's first byte is its '['.
class TimedTurns {
 public:
  using Typist = std::function<void(bool atRemote, const std::string& text)>;
  TimedTurns(LineRelay& relay, Typist type) : relay_(relay), type_(std::move(type)) {}

  // The next board, then the command; nothing when the board or the
  // command did not come within `patience`.
  std::optional<TimedTurn> play(bool atRemote, const std::string& command,
                                RelayClock::duration think, RelayClock::duration patience);
  // The next board frame is looked for from here on in the Local's log.
  void skipTo(std::size_t index) { nextFrom_ = index; }

 private:
  LineRelay& relay_;
  Typist type_;
  std::size_t nextFrom_ = 0;
};

}  // namespace rookline::testing
