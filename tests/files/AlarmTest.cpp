/*
 * Checks the alarm from its clock texts up to the dialog and the bell. The first tests call the
 * text and due-time functions directly with made-up local times. The later ones run SetTimer and
 * CheckAlarm on a headless station, where scripted keys answer the dialog and a settable clock
 * moves time on. Results are read from the alarm's state, the Message Window, the bytes sent and
 * the count of rings. Keys and clock must be set before SetTimer is called.
 */
#include <gtest/gtest.h>

#include "files/Alarm.h"
#include "files/FilesContext.h"
#include "support/HeadlessStation.h"

namespace rookline::files {
namespace {

using namespace std::chrono_literals;
using testing::HeadlessStation;

// Only the day and the time vary; a test that needs the end of a month or year has to spell out
// the whole structure.
platform::LocalDateTime at(int day, int hour, int minute, int second) {
  return {1991, 3, day, 4, hour, minute, second, 0};
}

// Adding a minute wraps at midnight and carries no day. The twelve-hour text leaves hours 00 to 12
// as they are and pads a single digit with a space, 13 becoming " 1", so the length stays eight.
TEST(ClockTexts, AddMinuteAndTwelveHourText) {
  struct Case {
    const char* in;
    const char* plusOne;
    const char* twelve;
  } cases[] = {
      {"23:59:30", "00:00:30", "11:59:30"},  // hours above 12 lose 12
      {"09:59:07", "10:00:07", "09:59:07"}, {"10:15:42", "10:16:42", "10:15:42"},
      {"12:00:00", "12:01:00", "12:00:00"}, {"00:10:00", "00:11:00", "00:10:00"},
      {"13:05:07", "13:06:07", " 1:05:07"}, {"22:30:00", "22:31:00", "10:30:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddMinute(c.in), c.plusOne) << c.in;
    EXPECT_EQ(TwelveHourText(c.in), c.twelve) << c.in;
  }
  EXPECT_EQ(TimeTextOf(9, 5, 3), "09:05:03");
}

// 999 minutes are 16 h 39 min, and 10:15:42 plus that is 26:54:42, so 02:54:42 on the 8th.
// Negative minutes count as none. 1440 gives the same time text as 0, and only dueDay tells the
// two apart.
TEST(Alarm, SetForMinutesFromNow) {
  struct Case {
    int minutes;
    const char* time;
    int dueDay;  // day of the month
  } cases[] = {{30, "10:45:42", 7},
               {999, "02:54:42", 8},
               {0, "10:15:42", 7},
               {-5, "10:15:42", 7},
               {1440, "10:15:42", 8}};
  for (const Case& c : cases) {
    AlarmState alarm;
    SetAlarm(alarm, at(7, 10, 15, 42), c.minutes);
    EXPECT_EQ(alarm.alarmTime, c.time) << c.minutes;
    EXPECT_EQ(alarm.dueDay, DayNumber(at(c.dueDay, 0, 0, 0))) << c.minutes;
  }
}

TEST(Alarm, DueOnlyWhenItsMomentHasCome) {
  AlarmState alarm;
  EXPECT_FALSE(AlarmDue(alarm, at(7, 23, 59, 59))) << "no alarm set";
  SetAlarm(alarm, at(7, 23, 50, 0), 20);  // 00:10:00 on the 8th
  EXPECT_EQ(alarm.alarmTime, "00:10:00");
  EXPECT_FALSE(AlarmDue(alarm, at(7, 23, 50, 1))) << "not at once, though 00:10 sorts first";
  EXPECT_FALSE(AlarmDue(alarm, at(8, 0, 9, 59)));
  EXPECT_TRUE(AlarmDue(alarm, at(8, 0, 10, 0)));
  EXPECT_TRUE(AlarmDue(alarm, at(9, 0, 0, 0))) << "a day late still rings";
  // Month and year ends count as midnights too.
  platform::LocalDateTime newYear{1991, 12, 31, 2, 23, 59, 0, 0};
  SetAlarm(alarm, newYear, 2);
  EXPECT_FALSE(AlarmDue(alarm, newYear));
  EXPECT_TRUE(AlarmDue(alarm, {1992, 1, 1, 3, 0, 1, 0, 0}));
}

// What the TIME dialog and the alarm show and send.
struct TimerStation : HeadlessStation {
  // The Message Window is selected last, so it is the current one when a test begins.
  TimerStation() {
    goOnline();
    auto& toolkit = station.toolkit;
    tui::SelectWindow(console, toolkit.boardWindow);
    tui::SelectWindow(console, toolkit.messageWindow);
  }
  FilesContext& files() { return station.filesContext; }
  // Rows are joined by line ends, so a text searched for here has to fit on one row.
  std::string message() {
    std::string text;
    for (int row = 2; row <= 8; ++row) text += rowText(row) + "\n";
    return text;
  }
};

TEST(SetTimer, TheDialogAndTheAnnouncementOnBothStations) {
  TimerStation s;
  const auto before = s.video.bytes();
  std::string prompt, frame;
  // Queued ahead of the keys, this runs while the dialog is waiting for input, when its box is on
  // the screen. After SetTimer returns the box is gone and there would be nothing to read.
  s.script.call([&] {
    frame = s.rowText(7);
    prompt = s.rowText(12);
  });
  s.script.keys("999\r");
  SetTimer(s.files());
  EXPECT_NE(frame.find(" Set A Timer "), std::string::npos) << frame;
  EXPECT_EQ(frame.find('\xC9'), 18u) << "frame column 19 around interior 20-60";
  EXPECT_EQ(prompt.substr(18, 32), "\xBA    Ring in how many minutes : ")
      << "row 5, column 5 of the box's interior";
  EXPECT_EQ(s.station.alarm.alarmTime, "02:54:42");
  const std::string text = "At 10:15:42 Local Node has set a timer to go off in 999 minutes.";
  EXPECT_NE(s.message().find(text), std::string::npos) << s.message();
  // A row is 80 cells of two bytes, 160 in all, so the comparison skips rows 1 to 8 and shows that
  // what lay under the dialog was put back.
  EXPECT_TRUE(std::equal(before.begin() + 8 * 160, before.end(), s.video.bytes().begin() + 8 * 160))
      << "below the Message Window the screen is as it was";
  const std::string sent = s.sent();
  // The sent text carries colour codes that the window's text does not show. The literals are
  // split because a hex escape would swallow the digits after it.
  EXPECT_NE(sent.find("At \x9D"
                      "10:15:42\x9E Local Node has set a timer to go off in \x9D"
                      "999\x9E minutes."),
            std::string::npos);
  EXPECT_EQ(s.rings(), 1) << "the announcement's bell";
}

// Escape alone leaves the alarm at 99:99:99, its unset value, yet the announcement is still made,
// with 0 minutes. Once a digit is typed Escape acts like Enter, and Enter alone counts as 0 and
// sets the alarm to the present time.
TEST(SetTimer, EscapeSetsNothingOnlyWithoutANumber) {
  struct Case {
    std::string keys;
    const char* alarm;
    const char* said;
  } cases[] = {{"\x1b", "99:99:99", "go off in 0 minutes."},
               {"5\x1b", "10:20:42", "go off in 5 minutes."},
               {"0\r", "10:15:42", "go off in 0 minutes."},
               {"\r", "10:15:42", "go off in 0 minutes."}};
  for (const Case& c : cases) {
    // A fresh station for each case, so that no alarm or message carries over from the one before.
    TimerStation s;
    s.script.keys(c.keys);
    SetTimer(s.files());
    EXPECT_EQ(s.station.alarm.alarmTime, c.alarm) << c.keys;
    EXPECT_NE(s.message().find(c.said), std::string::npos) << c.keys << "\n" << s.message();
  }
}

TEST(CheckAlarm, AnAlarmAcrossMidnightRingsWhenItsTimeComes) {
  TimerStation s;
  s.clock.setLocal(at(7, 23, 50, 0));
  s.script.keys("20\r");
  SetTimer(s.files());
  ASSERT_EQ(s.station.alarm.alarmTime, "00:10:00");
  // Reading the sent bytes also clears them, so the later check for an empty string sees only what
  // CheckAlarm sends. The rings are counted from here because SetTimer's announcement has already
  // rung once.
  s.sent();
  const int rings = s.rings();

  CheckAlarm(s.files());
  // 23:50:00 plus 19:59 is 00:09:59, one second before the alarm is due.
  s.clock.advance(19min + 59s);
  CheckAlarm(s.files());
  EXPECT_EQ(s.rings(), rings) << "neither at once nor a second early";
  EXPECT_EQ(s.sent(), "");

  s.clock.advance(1s);
  CheckAlarm(s.files());
  EXPECT_EQ(s.rings(), rings + 1);
  EXPECT_NE(s.message().find("You requested that a timer go off at 00:10:00."), std::string::npos)
      << s.message();
  EXPECT_NE(s.sent().find("\x9EYou requested that a timer go off at \x9D"
                          "00:10:00."),
            std::string::npos);
  // Ringing puts the alarm back to its unset value, which is why the next check stays quiet.
  EXPECT_EQ(s.station.alarm.alarmTime, "99:99:99");
  CheckAlarm(s.files());
  EXPECT_EQ(s.rings(), rings + 1) << "it rings once";
}

// The alarm is due at 13:05:30 but first checked at 13:09:30, and the message gives the later
// time. The two spaces after "at" come from the padded one-digit hour.
TEST(CheckAlarm, RingsWithTheTimeOfRingingOnTheTwelveHourClock) {
  TimerStation s;
  s.clock.setLocal(at(7, 13, 4, 30));
  s.script.keys("1\r");
  SetTimer(s.files());
  s.clock.advance(5min);  // the loop was held up by a dialog
  CheckAlarm(s.files());
  EXPECT_NE(s.message().find("timer go off at  1:09:30."), std::string::npos) << s.message();
}

}  // namespace
}  // namespace rookline::files
