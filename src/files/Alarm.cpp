/*
 * Keeps one alarm as a time-of-day text beside a day number, and compares both with the local
 * clock. SetTimer asks for the minutes and hands them to SetAlarm, which steps the time forward
 * with AddMinute. CheckAlarm then has to be called repeatedly; once AlarmDue says yes, RingAlarm
 * announces it and puts kNoAlarm back. The HH:MM:SS texts must keep two digits in each part,
 * because they are cut by position and compared as text.
 */
#include "files/Alarm.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "comm/LineOutput.h"
#include "files/FilesContext.h"
#include "game/BoardDisplay.h"
#include "platform/event/Clock.h"
#include "tui/PopUp.h"
#include "platform/pc/Keys.h"
#include "tui/Keyboard.h"
#include "tui/Prompts.h"
#include "tui/Text.h"
#include "tui/Windows.h"

namespace rookline::files {
namespace {

std::string zeroFilled(std::string text) {
  std::replace(text.begin(), text.end(), ' ', '0');
  return text;
}

// Blanks may stand before the digits, so the text goes through NumberValue and is rounded to an
// int.
int wholeNumber(std::string_view text) {
  return int(std::lround(tui::NumberValue(text)));
}

// substr throws when the start lies past the end, so a text that is too short gives an empty part
// here instead.
std::string_view part(std::string_view text, std::size_t from, std::size_t count) {
  return from < text.size() ? text.substr(from, count) : std::string_view{};
}

}  // namespace

std::string TimeTextOf(int hour, int minute, int second) {
  return zeroFilled(tui::NumText(hour, 2) + ":" + tui::NumText(minute, 2) + ":" +
                    tui::NumText(second, 2));
}

std::string TimeText(const tui::Console& console) {
  const auto now = console.timeOfDay();
  return TimeTextOf(now.hour, now.minute, now.second);
}

// The tail from position 5, colon and seconds, is copied unread. 23:59:30 gives minute 60, which
// becomes 0, and hour 24, which becomes 0: 00:00:30.
std::string AddMinute(std::string_view time) {
  int hour = wholeNumber(part(time, 0, 2));
  int minute = wholeNumber(part(time, 3, 2)) + 1;
  if (minute > 59) {
    minute = 0;
    if (++hour > 23) hour = 0;
  }
  return zeroFilled(tui::NumText(hour, 2) + ":" + tui::NumText(minute, 2) +
                    std::string(part(time, 5, 3)));
}

// 13:05:00 becomes " 1:05:00". Hour 0 stays 00, so half past midnight still reads 00:30.
std::string TwelveHourText(std::string_view time) {
  const int hour = wholeNumber(part(time, 0, 2));
  if (hour <= 12) return std::string(time);
  return tui::NumText(hour - 12, 2) + std::string(part(time, 2, 6));
}

// Only the calendar date counts, with no time zone applied, so neighbouring local dates differ by
// exactly 1 even across a month or year end.
std::int32_t DayNumber(const platform::LocalDateTime& when) {
  using namespace std::chrono;
  const year_month_day date{year{when.year}, month{unsigned(when.month)}, day{unsigned(when.day)}};
  return std::int32_t(sys_days{date}.time_since_epoch().count());
}

void SetAlarm(AlarmState& alarm, const platform::LocalDateTime& now, int minutes) {
  std::string time = TimeTextOf(now.hour, now.minute, now.second);
  std::int32_t day = DayNumber(now);
  // Going minute by minute makes each midnight visible. From 23:50:20 with 20 minutes, the tenth
  // step gives 00:00:20 and raises the day, and the result is 00:10:20 on the next day.
  for (int i = 0; i < minutes; ++i) {
    time = AddMinute(time);
    if (time.starts_with("00:00")) ++day;  // the minute just added passed midnight
  }
  alarm.alarmTime = time;
  alarm.dueDay = day;
}

bool AlarmDue(const AlarmState& alarm, const platform::LocalDateTime& now) {
  // This test must come first: clearing an alarm leaves its old dueDay in place, and a past day
  // would count as due below.
  if (alarm.alarmTime == kNoAlarm) return false;
  const std::int32_t today = DayNumber(now);
  if (today != alarm.dueDay) return today > alarm.dueDay;
  // Within one day the text order of HH:MM:SS is the order of the times.
  return TimeTextOf(now.hour, now.minute, now.second) >= alarm.alarmTime;
}

void SetTimer(FilesContext& context) {
  auto& toolkit = context.game.toolkit;
  auto& console = toolkit.console;
  tui::PopUp popUp(console);
  tui::FullScreenWindow(console);
  tui::OpenBox(console, 20, 8, 60, 17, "Set A Timer");
  tui::WriteAt(console, 5, 5, "Ring in how many minutes : ");
  std::int16_t minutes = 0;
  toolkit.lastKey =
      tui::EditNumber(toolkit, minutes, 3, console.cursorColumn(), console.cursorRow());
  // Escape on an untouched field gives up; Escape after a number still sets.
  if (!(toolkit.lastKey == platform::keys::kEsc && minutes == 0)) {
    SetAlarm(context.alarm, console.clock().localNow(), minutes);
  }
  popUp.close();
  game::Announce(context.game,
                 "At " + comm::BlackColourText + TimeText(console) + comm::WhiteColourText +
                     " Local Node has set a timer to go off in " + comm::BlackColourText +
                     tui::TrimText(tui::NumText(minutes, 9)) + comm::WhiteColourText + " minutes.");
}

void CheckAlarm(FilesContext& context) {
  // No alarm, nothing to compare: the local time is not worth asking for on
  // every pass of a busy loop.
  if (context.alarm.alarmTime == kNoAlarm) return;
  if (AlarmDue(context.alarm, context.game.toolkit.console.clock().localNow())) RingAlarm(context);
}

void RingAlarm(FilesContext& context) {
  // Announce's bell before its first rule is the ring, on both stations.
  game::Announce(context.game, comm::WhiteColourText + "You requested that a timer go off at " +
                                   comm::BlackColourText +
                                   TwelveHourText(TimeText(context.game.toolkit.console)) + ".");
  // Without this the alarm would stay due and ring again on the next CheckAlarm.
  context.alarm.alarmTime = std::string(kNoAlarm);
}

}  // namespace rookline::files
