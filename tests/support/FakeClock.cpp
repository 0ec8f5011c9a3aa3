/*
 * Local time is kept as a base instant plus the distance the monotonic clock has moved since
 * setLocal() took that base, so advancing the clock moves both.
 */
#include "support/FakeClock.h"

namespace rookline::testing {

using platform::LocalDateTime;

namespace {

LocalDateTime fromSysMilliseconds(std::chrono::sys_time<std::chrono::milliseconds> t) {
  using namespace std::chrono;
  // Rounding down, not toward zero, keeps the time of day non-negative for dates before 1970 too.
  const auto day = floor<days>(t);
  const year_month_day ymd{day};
  const weekday wd{day};
  const hh_mm_ss hms{t - day};
  LocalDateTime out;
  out.year = int(ymd.year());
  out.month = int(unsigned(ymd.month()));
  out.day = int(unsigned(ymd.day()));
  out.dayOfWeek = int(wd.c_encoding());
  out.hour = int(hms.hours().count());
  out.minute = int(hms.minutes().count());
  out.second = int(hms.seconds().count());
  // Drops the odd milliseconds: 429 ms reads as 42 hundredths.
  out.hundredths = int(hms.subseconds().count() / 10);
  return out;
}

std::chrono::sys_time<std::chrono::milliseconds> toSysMilliseconds(const LocalDateTime& t) {
  using namespace std::chrono;
  // The dayOfWeek given is not read; localNow() works it out from the date.
  const sys_days day{year{t.year} / month{unsigned(t.month)} / std::chrono::day{unsigned(t.day)}};
  return day + hours{t.hour} + minutes{t.minute} + seconds{t.second} + milliseconds{t.hundredths * 10};
}

}  // namespace

FakeClock::FakeClock(LocalDateTime start) { setLocal(start); }

void FakeClock::setLocal(LocalDateTime start) {
  // Restarts the elapsed count; otherwise time already advanced would be added to the new start.
  origin_ = now_;
  localOrigin_ = toSysMilliseconds(start);
}

LocalDateTime FakeClock::localNow() const {
  return fromSysMilliseconds(localOrigin_ +
                             std::chrono::duration_cast<std::chrono::milliseconds>(now_ - origin_));
}

}  // namespace rookline::testing
