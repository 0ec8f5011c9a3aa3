#pragma once
// When the bytes a station hands to its line reach the other station. The
// chess clock charges the player at the far end from the moment a board's
// last byte is on that player's screen, and only the sending station can
// know that moment without help from the other: it knows when it handed
// each byte over and how fast the line carries them.
//
// A line that is paced (a real port at its DTE rate, a modem whose
// connection is slower than that at the rate its CONNECT named) carries
// one byte per frame time, start and stop bits included; a byte handed
// over while the line is still busy with those before it leaves after
// them, so a board written into a driver's buffer in one go still takes
// its whole time to leave. A line that is not paced (the built-in modem,
// whose TCP connection takes bytes as fast as they come) carries them at
// once. Then the line's delay is added: the one-way time it takes a byte
// that has left to arrive, half the round trip the line measured, plus
// what the player said the line delays that Rookline cannot see.
//
// Pure: every moment is handed in.
#include <cstdint>
#include <optional>

#include "platform/event/Time.h"

namespace rookline::comm {

class LineArrival {
 public:
  // Bits per second the line carries at the far end's end, or 0 when it is
  // not paced; bits per byte as framed on the wire (start, data, parity,
  // stop). A rate below 0 counts as 0.
  void setRate(int bitsPerSecond, int bitsPerByte);
  // The rate a modem's CONNECT named, when lower than the port's: the
  // connection carries the bytes that slowly. 0 forgets it (a new call).
  void setConnectRate(int bitsPerSecond);
  // Whether the device paces bytes at the rate at all (false for the
  // built-in modem over TCP).
  void setPaced(bool paced) { paced_ = paced; }
  // The one-way delay of a line that Rookline cannot measure (the player's
  // ROOKLINE_LINE_DELAY), and the rate of a line slower than the device
  // shows (ROOKLINE_LINE_RATE: a TCP call that a modem further on carries);
  // 0 for none.
  void setGivenDelay(platform::Milliseconds oneWay) { givenDelay_ = oneWay; }
  void setGivenRate(int bitsPerSecond) { givenRate_ = bitsPerSecond > 0 ? bitsPerSecond : 0; }
  // The round trip the line measured now (TCP's), when it can.
  void setMeasuredRoundTrip(std::optional<platform::Duration> roundTrip) { measured_ = roundTrip; }

  // One byte handed to the device at `at`.
  void handedOver(platform::TimePoint at);

  // When the last byte handed over has reached the other station; none
  // before the first byte.
  std::optional<platform::TimePoint> lastByteArrives() const;
  // When the last byte handed over has left this station, clocked out at
  // the line's rate (the moment it reaches the other end but for the
  // line's delay); none before the first byte.
  std::optional<platform::TimePoint> lastByteLeaves() const {
    if (!lastHandedOver_) return std::nullopt;
    return lineFreeAt_;
  }
  // When the last byte was handed over; none before the first.
  std::optional<platform::TimePoint> lastHandedOver() const { return lastHandedOver_; }

  // How long a byte takes to go one way once it has left: half the
  // measured round trip plus the given delay.
  platform::Duration oneWayDelay() const;
  // The round trip the clock's lag allowance is given: measured plus twice
  // the given delay.
  platform::Duration roundTrip() const;
  // How long one byte occupies the line; zero when it is not paced.
  platform::Duration byteTime() const;
  // The rate the line carries bytes at, bits per second (0: not paced).
  int effectiveRate() const;

 private:
  int portRate_ = 0;
  int connectRate_ = 0;
  int givenRate_ = 0;
  int bitsPerByte_ = 10;
  bool paced_ = true;
  platform::Milliseconds givenDelay_{0};
  std::optional<platform::Duration> measured_;
  std::optional<platform::TimePoint> lastHandedOver_;
  platform::TimePoint lineFreeAt_{};  // when the last byte has left the station
  platform::TimePoint runStart_{};    // when the line last began a busy run
  std::int64_t runBits_ = 0;          // bits handed over in that run
};

}  // namespace rookline::comm
