#pragma once
// Time as a station counts it: points and spans on the monotonic clock that
// paces pauses, time-outs and guard times, and the local date and time of
// day that the station shows. Values only: what reads the time is a Clock
// (Clock.h), which a header that keeps one forward-declares.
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

}  // namespace rookline::platform
