#pragma once
// Time for a station: a monotonic clock for pauses, time-outs and guard times,
// and the local wall-clock date and time of day that the station shows.
#include <chrono>

namespace rookline::platform {

using SteadyClock = std::chrono::steady_clock;
using TimePoint = SteadyClock::time_point;
using Duration = SteadyClock::duration;
using Milliseconds = std::chrono::milliseconds;

// "No deadline": a wait that may only end on input.
inline constexpr TimePoint kForever = TimePoint::max();

struct LocalDateTime {
  int year = 2000;    // four digits
  int month = 1;      // 1-12
  int day = 1;        // 1-31
  int dayOfWeek = 6;  // 0 Sunday .. 6 Saturday
  int hour = 0;       // 0-23
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  virtual LocalDateTime localNow() const = 0;
};

// The machine's clocks.
class SystemClock final : public Clock {
 public:
  TimePoint now() const override;
  LocalDateTime localNow() const override;
};

}  // namespace rookline::platform
