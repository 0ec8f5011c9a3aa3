/*
 * Reads the monotonic clock for pacing and breaks the real-time clock down into local date and
 * time.
 */
#include "platform/event/Clock.h"

#include <ctime>

namespace rookline::platform {
TimePoint SystemClock::now() const { return SteadyClock::now(); }

LocalDateTime SystemClock::localNow() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  LocalDateTime out;
  out.year = local.tm_year + 1900;
  out.month = local.tm_mon + 1;
  out.day = local.tm_mday;
  out.dayOfWeek = local.tm_wday;
  out.hour = local.tm_hour;
  out.minute = local.tm_min;
  out.second = local.tm_sec;
  // Whole hundredths, rounded down: 987,654,321 ns gives 98, so the value stays within 0-99.
  out.hundredths = int(ts.tv_nsec / 10'000'000);
  return out;
}

}  // namespace rookline::platform
