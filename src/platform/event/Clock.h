#pragma once
// Time for a station: a monotonic clock for pauses, time-outs and guard times,
// and the local wall-clock date and time of day that the station shows.
#include "platform/event/Time.h"

namespace rookline::platform {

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
