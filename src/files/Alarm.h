#pragma once
// The alarm timer and the clock texts it works with. One alarm at a time,
// kept on the Local Node: TIME sets it, the Local Node loop checks it on
// every pass, and it rings by an announcement on both stations.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/event/Time.h"
#include "tui/Console.h"

namespace rookline::files {

struct FilesContext;

inline constexpr std::string_view kNoAlarm = "99:99:99";

// The alarm a station holds. AlarmTime is the time of day it rings, HH:MM:SS
// on the 24-hour clock, or kNoAlarm. A time of day alone cannot tell an
// alarm set at 23:50 for 00:10 from one that is long past, so the day it
// falls on is kept beside it.
struct AlarmState {
  std::string alarmTime{kNoAlarm};
  std::int32_t dueDay = 0;  // days since 1970-01-01 of the day AlarmTime falls on
};

// HH:MM:SS from hours, minutes and seconds, each two digits.
std::string TimeTextOf(int hour, int minute, int second);
// The current time of day as HH:MM:SS.
std::string TimeText(const tui::Console& console);
// The time one minute later; the seconds are kept, 23:59 turns into 00:00.
std::string AddMinute(std::string_view time);
// Hours 13-23 as 1-11 (two characters, a leading blank below 10); other
// hours unchanged.
std::string TwelveHourText(std::string_view time);

// Days since 1970-01-01 of a local date.
std::int32_t DayNumber(const platform::LocalDateTime& when);

// Sets the alarm Minutes from the moment given (none when Minutes is 0 or
// less: the alarm then falls due at once).
void SetAlarm(AlarmState& alarm, const platform::LocalDateTime& now, int minutes);
// True when an alarm is set and its moment has come.
bool AlarmDue(const AlarmState& alarm, const platform::LocalDateTime& now);

// The TIME command: asks for a number of minutes and sets the alarm.
void SetTimer(FilesContext& context);
// Called by the Local Node loop on every pass: rings a due alarm.
void CheckAlarm(FilesContext& context);
// Announces the alarm on both stations and clears it.
void RingAlarm(FilesContext& context);

}  // namespace rookline::files
